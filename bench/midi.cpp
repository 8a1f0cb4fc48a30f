// MIDI conversion speed: a synthetic file of about 55,000 events (18 tracks of 1,500 notes, each
// searched for motifs, with bends and program changes), the reader alone on it, the largest file
// of the Debian MIDI corpus when it is installed, and the motif search's hardest case (1,500
// notes whose windows match up to their last note). Converting is never the slow part: the
// whole 55,000-event file should take well under 100 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/track/midi/midi_reader.hpp"
#include "engine/track/midi/motif_search.hpp"
#include "engine/track/midi/song_from_midi.hpp"

namespace {

std::string vlq(std::uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

// 18 tracks of 1,500 notes (two events each) with a bend every 16 notes: 55,000 events or so.
// Melodies from a fixed pseudo-random walk, with an 8-note figure repeated now and then.
const std::string& large_file() {
    static const std::string bytes = [] {
        constexpr int tracks = 18, notes = 1500;
        std::string file = "MThd" + be32(6) + std::string("\0\1\0", 3) +
                           static_cast<char>(tracks + 1) + std::string("\1\xE0", 2);
        const std::string tempo_track = std::string("\0\xFF\x51\x03\x07\xA1\x20\0\xFF\x2F\0", 11);
        file += "MTrk" + be32(static_cast<std::uint32_t>(tempo_track.size())) + tempo_track;
        std::uint32_t state = 12345;
        const auto next = [&] { return state = state * 1664525u + 1013904223u; };
        for (int t = 0; t < tracks; ++t) {
            std::string body;
            const int channel = t % 16;
            body += vlq(0) + static_cast<char>(0xC0 | channel) + static_cast<char>(t * 7 % 128);
            int key = 60;
            for (int n = 0; n < notes; ++n) {
                const bool figure = n % 64 < 8;
                key = figure ? 60 + (n % 8) * 2 : 40 + static_cast<int>(next() >> 27) + (key % 7);
                const std::uint32_t gap = figure ? 0 : (next() >> 30) * 60;
                body += vlq(gap) + static_cast<char>(0x90 | channel) + static_cast<char>(key) +
                        static_cast<char>(90);
                if (n % 16 == 0) {
                    body += vlq(60) + static_cast<char>(0xE0 | channel) + static_cast<char>(0) +
                            static_cast<char>(0x50) + vlq(0);
                } else {
                    body += vlq(60);
                }
                body += static_cast<char>(0x80 | channel) + std::string(1, static_cast<char>(key)) +
                        static_cast<char>(0);
            }
            body += std::string("\0\xFF\x2F\0", 4);
            file += "MTrk" + be32(static_cast<std::uint32_t>(body.size())) + body;
        }
        return file;
    }();
    return bytes;
}

std::size_t event_count(const std::string& bytes) {
    const auto file = track::midi::read_midi(bytes);
    std::size_t count = 0;
    if (file)
        for (const auto& track : file->tracks) count += track.events.size();
    return count;
}

void BM_ConvertLargeFile(benchmark::State& state) {
    const std::string& bytes = large_file();
    for (auto _ : state) {
        auto converted = track::midi::song_from_midi(bytes);
        if (!converted) {
            state.SkipWithError(converted.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(converted->document.sections.layers.items.data());
    }
    state.counters["events"] = static_cast<double>(event_count(bytes));
}
BENCHMARK(BM_ConvertLargeFile)->Unit(benchmark::kMillisecond);

void BM_ReadLargeFile(benchmark::State& state) {
    const std::string& bytes = large_file();
    for (auto _ : state) {
        auto file = track::midi::read_midi(bytes);
        benchmark::DoNotOptimize(file->tracks.data());
    }
}
BENCHMARK(BM_ReadLargeFile)->Unit(benchmark::kMillisecond);

void BM_ConvertCorpusFile(benchmark::State& state) {
    const std::filesystem::path path =
        "/usr/share/games/simutrans/music/52-Dreamy-Oriental-Nights.mid";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        state.SkipWithError("the Debian MIDI corpus is not installed (scripts/bootstrap)");
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (auto _ : state) {
        auto converted = track::midi::song_from_midi(bytes);
        benchmark::DoNotOptimize(converted.has_value());
    }
    state.counters["events"] = static_cast<double>(event_count(bytes));
}
BENCHMARK(BM_ConvertCorpusFile)->Unit(benchmark::kMillisecond);

// Windows that agree in everything up to their last note: every comparison runs its full length.
void BM_MotifSearchNearMisses(benchmark::State& state) {
    std::vector<song::note::Note> notes(1500);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        notes[i].sound = "piano";
        notes[i].start = static_cast<float>(i);
        notes[i].pitch = static_cast<float>(i % 16 == 15 ? i % 97 : 0);
        notes[i].last_segment = song::note::NoteSegment::hold(0.5f);
    }
    for (auto _ : state) {
        auto folded = track::midi::fold_motifs(notes, 1);
        benchmark::DoNotOptimize(folded.notes.data());
    }
}
BENCHMARK(BM_MotifSearchNearMisses)->Unit(benchmark::kMillisecond);

}  // namespace
