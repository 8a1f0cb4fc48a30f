#include "engine/track/midi/motif_search.hpp"

#include <algorithm>
#include <cstdint>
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

class Search {
public:
    Search(std::vector<Note> notes, std::size_t track_number)
        : notes_(std::move(notes)), taken_(notes_.size(), false), track_(track_number) {
        // Sounds as small numbers, so that the inner loop compares integers first.
        std::unordered_map<std::string, std::uint32_t> ids;
        sound_.reserve(notes_.size());
        for (const Note& note : notes_)
            sound_.push_back(
                ids.try_emplace(note.sound, static_cast<std::uint32_t>(ids.size())).first->second);
    }

    FoldedTrack run() {
        const std::size_t n = notes_.size();
        if (n >= motif_search_min_notes && n <= motif_search_max_notes) {
            for (std::size_t w = std::min(max_window, n / 2); w >= min_window; --w) scan(w);
        }
        FoldedTrack folded;
        for (std::size_t i = 0; i < n; ++i)
            if (!taken_[i]) folded.notes.push_back(std::move(notes_[i]));
        std::ranges::stable_sort(placements_, {}, &song::note::MotifInstance::start);
        folded.placements = std::move(placements_);
        folded.motifs = std::move(motifs_);
        return folded;
    }

private:
    bool free_window(std::size_t from, std::size_t w) const {
        return std::none_of(taken_.begin() + static_cast<std::ptrdiff_t>(from),
                            taken_.begin() + static_cast<std::ptrdiff_t>(from + w),
                            [](bool t) { return t; });
    }

    bool one_sound(std::size_t from, std::size_t w) const {
        for (std::size_t k = 1; k < w; ++k)
            if (sound_[from + k] != sound_[from]) return false;
        return true;
    }

    bool equal_windows(std::size_t a, std::size_t b, std::size_t w) const {
        const Note& a0 = notes_[a];
        const Note& b0 = notes_[b];
        for (std::size_t k = 0; k < w; ++k) {
            const Note& x = notes_[a + k];
            const Note& y = notes_[b + k];
            if (sound_[a + k] != sound_[b + k] || x.pitch - a0.pitch != y.pitch - b0.pitch ||
                x.start - a0.start != y.start - b0.start || !same_shape(x, y))
                return false;
        }
        return true;
    }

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
            std::size_t m = left + w;
            while (m + w <= n) {
                if (equal_windows(left, m, w) && free_window(m, w)) {
                    found.push_back(m);
                    m += w;
                } else {
                    ++m;
                }
            }
            if (found.empty()) {
                ++left;
                continue;
            }
            fold(left, w, found);
            left += w;
        }
    }

    void fold(std::size_t first, std::size_t w, const std::vector<std::size_t>& others) {
        std::string name =
            "midi_track" + std::to_string(track_) + "_motif" + std::to_string(motifs_.size() + 1);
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
    std::vector<std::uint32_t> sound_;
    std::size_t track_;
    std::vector<song::note::MotifInstance> placements_;
    std::vector<std::pair<std::string, multisong::Motif>> motifs_;
};

}  // namespace

FoldedTrack fold_motifs(std::vector<Note> notes, std::size_t track_number) {
    return Search(std::move(notes), track_number).run();
}

}  // namespace track::midi
