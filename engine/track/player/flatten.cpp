#include "engine/track/player/flatten.hpp"

#include <algorithm>

namespace track::player {
namespace {

using song::note::Layer;
using song::note::Note;
using song::note::NoteOverride;

struct Flattening {
    const SoundBank& bank;
    std::vector<std::string>& path;
    std::vector<PlacedNote>& out;
    std::string subject;  // the top layer, for the limit's message
    // The allowance less the placements expanded so far; the notes placed count against it too.
    std::size_t budget = max_placed_items;
    std::size_t first = 0;  // size of `out` before this layer
    std::size_t base = 0;   // size of `path` before this layer

    std::size_t used() const { return out.size() - first; }
    // Room for notes: the budget less the placements expanded so far.
    std::size_t note_limit() const { return first + budget; }
    // Counts one placement; false when the budget is spent.
    bool take_placement() {
        if (used() >= budget) return false;
        --budget;
        return true;
    }
    PlayerError budget_error() const {
        return PlayerError::TooManyNotes{subject, max_placed_items};
    }
    // Curve points (times their repeats) the notes placed so far may still take.
    std::size_t points = max_placed_points;
};

// What a placed note's curves and chord weigh against `max_placed_points`: each is copied with
// the note and the repeated curves are laid out whole when it sounds.
std::size_t weight(const Note& note) {
    const std::size_t pitch =
        note.segments.size() + (note.pitch_origin ? note.pitch_origin->points.size() : 0);
    return pitch * std::max<std::size_t>(note.pitch_repeat, 1) +
           note.volume_curve.size() * std::max<std::size_t>(note.volume_repeat, 1) +
           note.arpeggio.size();
}

const NoteOverride* first_override(std::span<const NoteOverride> overrides, std::size_t index) {
    for (const NoteOverride& change : overrides)
        if (change.index == index) return &change;
    return nullptr;
}

// Appends the selected notes; fails when they would pass the layer's budget of notes or of
// curve points (nothing more is appended then).
std::expected<void, PlayerError> place_notes(Flattening& state, std::span<const Note> notes,
                                             float start_offset, float pitch_offset,
                                             std::optional<std::string_view> sound_override,
                                             const song::Tuning& tuning, float root,
                                             const Selection& selection) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (selection.trim && !selection.trim->contains(i)) continue;
        const NoteOverride* change = first_override(selection.overrides, i);
        if (change != nullptr && change->skip) continue;
        if (state.out.size() >= state.note_limit()) return std::unexpected(state.budget_error());
        PlacedNote placed{change != nullptr ? notes[i].apply_override(*change) : notes[i],
                          Voicing{&tuning, root}};
        const std::size_t points = weight(placed.note);
        if (points > state.points)
            return std::unexpected(PlayerError::TooManyPoints{state.subject, max_placed_points});
        state.points -= points;
        if (sound_override) placed.note.sound.assign(*sound_override);
        placed.note.pitch += pitch_offset;
        placed.note.start += start_offset;
        state.out.push_back(std::move(placed));
    }
    return {};
}

std::expected<void, PlayerError> flatten(Flattening& state, const Layer& layer, float start_offset,
                                         float pitch_offset,
                                         std::optional<std::string_view> sound_override,
                                         const song::Tuning& tuning, float root,
                                         const Selection& selection) {
    if (auto placed = place_notes(state, layer.notes, start_offset, pitch_offset, sound_override,
                                  tuning, root, selection);
        !placed)
        return placed;

    for (const song::note::MotifInstance& instance : layer.motifs) {
        if (!state.take_placement()) return std::unexpected(state.budget_error());
        const std::vector<Note>* motif = state.bank.motif(instance.name);
        if (motif == nullptr) return std::unexpected(PlayerError::UnknownMotif{instance.name});
        const song::Tuning* own = instance.tuning ? state.bank.tuning(*instance.tuning) : nullptr;
        const song::Tuning& placed_tuning = own != nullptr ? *own : tuning;
        const float placed_root = own != nullptr ? layer.root : root;
        if (auto placed =
                place_notes(state, *motif, start_offset + instance.start,
                            pitch_offset + instance.transpose, instance.sound, placed_tuning,
                            placed_root, Selection{instance.trim, instance.overrides});
            !placed)
            return placed;
    }

    for (const song::note::SubtrackInstance& instance : layer.subtracks) {
        if (!state.take_placement()) return std::unexpected(state.budget_error());
        if (std::find(state.path.begin(), state.path.end(), instance.name) != state.path.end())
            return std::unexpected(PlayerError::CyclicSubtrack{instance.name});
        if (state.path.size() - state.base >= max_subtrack_depth)
            return std::unexpected(
                PlayerError::SubtracksTooDeep{state.subject, max_subtrack_depth});
        const Layer* placed_layer = state.bank.layer(instance.name);
        if (placed_layer == nullptr)
            return std::unexpected(PlayerError::UnknownLayer{instance.name});
        const std::optional<std::string_view> placed_sound =
            instance.sound ? std::optional<std::string_view>(*instance.sound) : sound_override;
        const song::Tuning* own = instance.tuning ? state.bank.tuning(*instance.tuning) : nullptr;
        const song::Tuning& placed_tuning = own != nullptr ? *own : tuning;
        const float placed_root = own != nullptr ? placed_layer->root : root;
        state.path.push_back(instance.name);
        auto placed = flatten(state, *placed_layer, start_offset + instance.start,
                              pitch_offset + instance.transpose, placed_sound, placed_tuning,
                              placed_root, Selection{instance.trim, instance.overrides});
        state.path.pop_back();
        if (!placed) return placed;
    }
    return {};
}

}  // namespace

const song::Tuning& default_tuning() {
    // Never destroyed: the feed pool's workers, which outlive the process's statics, may still
    // render with it while the process exits.
    static const song::Tuning* const twelve_equal = new song::Tuning(song::Tuning::equal(12));
    return *twelve_equal;
}

std::expected<void, PlayerError> flatten_into(const Layer& layer, float start_offset,
                                              float pitch_offset,
                                              std::optional<std::string_view> sound_override,
                                              const song::Tuning& tuning, float root,
                                              std::vector<std::string>& path, const SoundBank& bank,
                                              std::vector<PlacedNote>& out,
                                              const Selection& selection) {
    // What the list already held does not count against this layer.
    const std::size_t depth = path.size();
    Flattening state{bank,       path, out, layer_subject(layer.name), max_placed_items,
                     out.size(), depth};
    auto result =
        flatten(state, layer, start_offset, pitch_offset, sound_override, tuning, root, selection);
    path.resize(depth);
    return result;
}

}  // namespace track::player
