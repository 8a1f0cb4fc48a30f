#pragma once
// Note lines with pitch and volume curves, drawn from a seeded generator: points at equal x, at 0
// and 1, beyond them and out of order, every curve shape, values a hand or a MIDI import writes
// (short decimals, bends of a 14-bit wheel, tick fractions) and plain random floats, over notes
// of several lengths. Every line is one the grammar accepts.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace serialize_test {

class CurveNotes {
public:
    // `lengths` are the note lengths drawn from, as text.
    CurveNotes(std::uint32_t seed, std::vector<std::string> lengths)
        : state_(seed), lengths_(std::move(lengths)) {}

    // The lines of a layer body: notes with rising starts, each followed by its curve lines.
    std::vector<std::string> layer_body(int notes) {
        std::vector<std::string> lines;
        float start = 0;
        for (int i = 0; i < notes; ++i) {
            start += float(next() % 9) / 4.0f;
            note(lines, fmt::format("s {} {} ", start, int(next() % 25) - 12));
        }
        return lines;
    }

    // The lines of a motif body: notes in any order, each followed by its curve lines.
    std::vector<std::string> motif_body(int notes) {
        std::vector<std::string> lines;
        for (int i = 0; i < notes; ++i)
            note(lines, fmt::format("{} {} ", float(next() % 17) / 4.0f, int(next() % 25) - 12));
        return lines;
    }

private:
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[next() % items.size()];
    }
    bool one_in(std::uint32_t n) { return next() % n == 0; }
    float unit() { return float(next() >> 8) / float(1u << 24); }

    std::string shape() {
        static const std::vector<std::string> words = {"", " linear", " ease-in", " ease-out",
                                                       " ease"};
        return pick(words);
    }

    float x(float previous, bool first) {
        if (!first && one_in(5)) return previous;
        switch (next() % 5) {
            case 0:
                return pick(std::vector<float>{0, 1, 0, 1, 0.5f, 0.25f, 0.75f, 1.5f, -0.25f});
            case 1:
                return pick(std::vector<float>{0.1f, 0.3f, 0.9f, 0.333f, 0.05f, 0.7f, 0.6f});
            case 2:
                return float(next() % 481) / 480.0f;  // a tick of a 480-tick note
            default:
                return unit();
        }
    }

    float pitch_y() {
        switch (next() % 4) {
            case 0:
                return 0;
            case 1:
                return pick(std::vector<float>{1, -1, 2, 0.5f, -0.25f, 7, -12, 1.5f, 0.1f, 3.3f,
                                               -0.7f, 0.001f, 12});
            case 2:
                return float(int(next() % 16384) - 8192) / 4096.0f;  // a bend of two steps
            default:
                return (unit() - 0.5f) * 24.0f;
        }
    }

    float volume_y() {
        switch (next() % 3) {
            case 0:
                return pick(std::vector<float>{0, 1, 0.5f, 0.25f, 1.5f, 0.79f, 0.001f});
            default:
                return unit() * 2.0f;
        }
    }

    // "x y [shape], ..." with one to six points; sorted by x (as an import writes them) or not.
    template <class Y>
    std::string points(Y y) {
        struct Point {
            float x, y;
            std::string shape;
        };
        std::vector<Point> list;
        const std::uint32_t count = 1 + next() % 6;
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back({x(list.empty() ? 0 : list.back().x, list.empty()), y(), shape()});
        if (one_in(2))
            std::stable_sort(list.begin(), list.end(),
                             [](const Point& a, const Point& b) { return a.x < b.x; });
        std::string out;
        for (const Point& p : list) {
            if (!out.empty()) out += ", ";
            out += fmt::format("{} {}{}", p.x, p.y, p.shape);
        }
        return out;
    }

    void note(std::vector<std::string>& lines, std::string head) {
        head += pick(lengths_);
        if (one_in(4)) head += fmt::format(" glide {}{}", pitch_y(), shape());
        if (one_in(4)) head += fmt::format(" volume {}", volume_y());
        if (one_in(4)) head += fmt::format(" vol-ramp {}{}", volume_y(), shape());
        if (one_in(5)) head += fmt::format(" repeat {}", next() % 4);
        lines.push_back(head);
        if (!one_in(4)) lines.push_back("  pitch " + points([this] { return pitch_y(); }));
        if (one_in(2)) lines.push_back("  volume " + points([this] { return volume_y(); }));
        // A second curve line replaces the first.
        if (one_in(8)) lines.push_back("  pitch " + points([this] { return pitch_y(); }));
    }

    std::uint32_t state_;
    std::vector<std::string> lengths_;
};

}  // namespace serialize_test
