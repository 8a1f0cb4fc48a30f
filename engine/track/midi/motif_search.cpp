#include "engine/track/midi/motif_search.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace track::midi {
namespace {

using song::note::Note;

constexpr std::size_t max_window = 16;
constexpr std::size_t min_window = 4;

// Everything of two notes but sound, start and pitch.
bool same_shape(const Note& a, const Note& b) {
    return a.volume == b.volume && a.last_segment == b.last_segment && a.segments == b.segments &&
           a.volume_curve == b.volume_curve && a.text == b.text &&
           a.text_apostrophe == b.text_apostrophe && a.arpeggio == b.arpeggio &&
           a.arpeggio_rate == b.arpeggio_rate && a.pitch_repeat == b.pitch_repeat &&
           a.volume_repeat == b.volume_repeat;
}

// Bits of a float with both zeros as one, so that equal values have equal bits.
std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value);
}

class Search {
public:
    Search(std::vector<Note> notes, std::string name_stem)
        : notes_(std::move(notes)), taken_(notes_.size(), false), stem_(std::move(name_stem)) {}

    FoldedTrack run() {
        const std::size_t n = notes_.size();
        if (n >= motif_search_min_notes && n <= motif_search_max_notes) {
            index();
            for (std::size_t w = std::min(max_window, n / 2); w >= min_window; --w) scan(w);
        }
        FoldedTrack folded;
        folded.notes.reserve(n - static_cast<std::size_t>(std::ranges::count(taken_, true)));
        for (std::size_t i = 0; i < n; ++i)
            if (!taken_[i]) folded.notes.push_back(std::move(notes_[i]));
        std::ranges::stable_sort(placements_, {}, &song::note::MotifInstance::start);
        folded.placements = std::move(placements_);
        folded.motifs = std::move(motifs_);
        return folded;
    }

private:
    // What two windows must share at their first two notes to be equal: both notes' shapes
    // (sound included) and the second note's pitch and start relative to the first.
    struct Pair {
        std::uint32_t first_shape, second_shape, pitch_step, start_step;
        bool operator==(const Pair&) const = default;
    };
    struct PairHash {
        std::size_t operator()(const Pair& p) const {
            std::uint64_t h = p.first_shape;
            for (std::uint32_t v : {p.second_shape, p.pitch_step, p.start_step})
                h = (h ^ v) * 0x100000001B3ull;
            return static_cast<std::size_t>(h ^ h >> 29);
        }
    };

    // Numbers every note's shape (everything but start and pitch), then lists, per pair of
    // neighbours, the positions where that pair starts, in order. Only those positions can begin
    // a window equal to one beginning with the same pair, so the scan visits just them.
    void index() {
        std::vector<std::size_t> representatives;  // a note of each shape
        std::unordered_multimap<std::size_t, std::uint32_t> by_hash;
        shape_.reserve(notes_.size());
        for (std::size_t i = 0; i < notes_.size(); ++i) {
            const Note& note = notes_[i];
            std::size_t h = std::hash<std::string>{}(note.sound);
            h = h * 31 + bits_of(note.volume);
            h = h * 31 + bits_of(note.last_segment.duration);
            h = h * 31 + note.segments.size();
            std::optional<std::uint32_t> found;
            const auto [from, to] = by_hash.equal_range(h);
            for (auto it = from; it != to && !found; ++it) {
                const Note& other = notes_[representatives[it->second]];
                if (other.sound == note.sound && same_shape(other, note)) found = it->second;
            }
            if (!found) {
                found = static_cast<std::uint32_t>(representatives.size());
                representatives.push_back(i);
                by_hash.emplace(h, *found);
            }
            shape_.push_back(*found);
        }
        // Starts and pitches side by side, for the inner loop's memory traffic.
        pitch_.reserve(notes_.size());
        start_.reserve(notes_.size());
        for (const Note& note : notes_) {
            pitch_.push_back(note.pitch);
            start_.push_back(note.start);
        }
        for (std::size_t i = 0; i + 1 < notes_.size(); ++i)
            starts_[pair_at(i)].push_back(static_cast<std::uint32_t>(i));
        candidates_.reserve(notes_.size());
        for (std::size_t i = 0; i + 1 < notes_.size(); ++i)
            candidates_.push_back(&starts_.at(pair_at(i)));
        // Runs of one sound, counted from each note forwards.
        sound_run_.assign(notes_.size(), 1);
        for (std::size_t i = notes_.size() - 1; i-- > 0;)
            if (notes_[i].sound == notes_[i + 1].sound) sound_run_[i] = sound_run_[i + 1] + 1;
        count_taken();
    }

    // taken_before_[i]: how many of the notes before i are taken.
    void count_taken() {
        taken_before_.resize(notes_.size() + 1);
        taken_before_[0] = 0;
        for (std::size_t i = 0; i < notes_.size(); ++i)
            taken_before_[i + 1] = taken_before_[i] + (taken_[i] ? 1 : 0);
    }

    Pair pair_at(std::size_t i) const {
        return {shape_[i], shape_[i + 1], bits_of(notes_[i + 1].pitch - notes_[i].pitch),
                bits_of(notes_[i + 1].start - notes_[i].start)};
    }

    bool free_window(std::size_t from, std::size_t w) const {
        return taken_before_[from + w] == taken_before_[from];
    }

    bool one_sound(std::size_t from, std::size_t w) const { return sound_run_[from] >= w; }

    bool equal_notes(std::size_t a, std::size_t b, std::size_t k) const {
        return shape_[a + k] == shape_[b + k] &&
               pitch_[a + k] - pitch_[a] == pitch_[b + k] - pitch_[b] &&
               start_[a + k] - start_[a] == start_[b + k] - start_[b];
    }

    // The last notes first: windows that share their first notes often part later on.
    bool equal_windows(std::size_t a, std::size_t b, std::size_t w) const {
        if (!equal_notes(a, b, w - 1)) return false;
        for (std::size_t k = 0; k + 1 < w; ++k)
            if (!equal_notes(a, b, k)) return false;
        return true;
    }

    // Windows from the left; each free window of one sound looks for its occurrences after it,
    // leftmost first, an occurrence's notes excluded from the next one's.
    void scan(std::size_t w) {
        const std::size_t n = notes_.size();
        std::vector<std::size_t> found;
        std::size_t left = 0;
        while (left + w <= n) {
            if (!free_window(left, w) || !one_sound(left, w)) {
                ++left;
                continue;
            }
            found.clear();
            const std::vector<std::uint32_t>& candidates = *candidates_[left];
            std::size_t next = left + w;  // where the next occurrence may begin
            for (auto it = std::ranges::lower_bound(candidates, next); it != candidates.end();
                 ++it) {
                const std::size_t m = *it;
                if (m + w > n) break;
                if (m < next) continue;
                if (equal_windows(left, m, w) && free_window(m, w)) {
                    found.push_back(m);
                    next = m + w;
                }
            }
            if (found.empty()) {
                ++left;
                continue;
            }
            fold(left, w, found);
            count_taken();
            left += w;
        }
    }

    void fold(std::size_t first, std::size_t w, const std::vector<std::size_t>& others) {
        std::string name = stem_ + "_motif" + std::to_string(motifs_.size() + 1);
        const Note& head = notes_[first];
        multisong::Motif motif;
        motif.notes.reserve(w);
        for (std::size_t k = 0; k < w; ++k) {
            Note note = notes_[first + k];
            note.sound.clear();
            note.start -= head.start;
            note.pitch -= head.pitch;
            motif.notes.push_back(std::move(note));
        }
        const auto place = [&](std::size_t at) {
            const Note& lead = notes_[at];
            song::note::MotifInstance placement;
            placement.name = name;
            placement.start = lead.start;
            placement.sound = lead.sound;
            placement.transpose = lead.pitch;
            placements_.push_back(std::move(placement));
            std::fill_n(taken_.begin() + static_cast<std::ptrdiff_t>(at), w, true);
        };
        place(first);
        for (std::size_t at : others) place(at);
        motifs_.emplace_back(std::move(name), std::move(motif));
    }

    std::vector<Note> notes_;
    std::vector<bool> taken_;
    std::vector<std::uint32_t> shape_;
    std::vector<float> pitch_;
    std::vector<float> start_;
    std::unordered_map<Pair, std::vector<std::uint32_t>, PairHash> starts_;
    std::vector<const std::vector<std::uint32_t>*> candidates_;  // per note, its pair's list
    std::vector<std::uint32_t> sound_run_;
    std::vector<std::uint32_t> taken_before_;
    std::string stem_;
    std::vector<song::note::MotifInstance> placements_;
    std::vector<std::pair<std::string, multisong::Motif>> motifs_;
};

}  // namespace

FoldedTrack fold_motifs(std::vector<Note> notes, std::size_t track_number,
                        std::optional<std::uint8_t> channel) {
    std::string stem = "midi_track" + std::to_string(track_number);
    if (channel) stem += "_ch" + std::to_string(*channel + 1);
    return Search(std::move(notes), std::move(stem)).run();
}

}  // namespace track::midi
