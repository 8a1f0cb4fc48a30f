/*
 * Writes the body of a layer: the directives on one line, then the notes, then the motif and
 * sub-layer placements, appended to the caller's string. `serialize_layer` sets that order and
 * adds the line ends, while the format functions return single lines without one. Numbers, curves,
 * notes and effects are spelled by the neighbouring writers. Values equal to their defaults are
 * left out, so a layer with only defaults and no content adds nothing.
 */
#include "engine/track/serialize/layer_writer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/track/format/float_order.hpp"
#include "engine/track/serialize/curves.hpp"
#include "engine/track/serialize/effects.hpp"
#include "engine/track/serialize/note_writer.hpp"
#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

namespace {

// The gap between 1 and the next larger 32-bit float: a scale this close to 1 counts as 1 and is
// not written.
constexpr float tolerance = 1.1920929e-7f;

// Puts a space only between parts, so the line neither starts nor ends with one.
void append_part(std::string& line, const std::string& part) {
    if (!line.empty()) line += ' ';
    line += part;
}

// Presence decides, not the value: a set 0 is written as " volume 0", while an unset field adds
// nothing.
void append_optional_number(std::string& out, std::string_view word,
                            const std::optional<float>& value) {
    if (!value) return;
    out += ' ';
    out += word;
    out += ' ';
    out += trim_float(*value);
}

// Shared by both placement types, which need only have `transpose` and `tuning` members. Each part
// starts with a space because it follows text already on the line.
template <class Placement>
void append_placement_tail(std::string& out, const Placement& placement) {
    if (placement.transpose != 0.0f) out += " transpose " + trim_float(placement.transpose);
    if (placement.tuning) out += " tuning " + *placement.tuning;
}

// The override and trim lines under a placement line.
template <class Placement>
void append_placement_lines(std::string& out, const Placement& placement) {
    for (const song::note::NoteOverride& change : placement.overrides)
        out += "  " + format_note_override(change) + "\n";
    if (placement.trim)
        out += "  trim " + std::to_string(placement.trim->from) + " " +
               std::to_string(placement.trim->count) + "\n";
}

}  // namespace

// A volume of 0.5, a pan of -0.25 and a loop of 16 with skip 4 give "@volume 0.5 @pan -0.25 @loop
// 16 skip 4".
std::string layer_directives(const song::note::Layer& layer) {
    std::string line;
    if (layer.volume_binding) {
        std::string part = "@volume param " + layer.volume_binding->param;
        // Not-a-number is written too, so that it reads back as it was.
        if (!(std::fabs(layer.volume_binding->scale - 1.0f) <= tolerance))
            part += " " + trim_float(layer.volume_binding->scale);
        append_part(line, part);
    } else if (layer.volume != 1.0f) {
        append_part(line, "@volume " + trim_float(layer.volume));
    }
    if (layer.pan != 0.0f) append_part(line, "@pan " + trim_float(layer.pan));
    if (layer.mute) append_part(line, "@mute true");
    if (layer.solo) append_part(line, "@solo true");
    // The skip belongs to the loop directive, so it is written only when a loop length is set.
    if (layer.loop_length) {
        std::string part = "@loop " + trim_float(*layer.loop_length);
        if (layer.loop_skip != 0.0f) part += " skip " + trim_float(layer.loop_skip);
        append_part(line, part);
    }
    if (layer.tuning) append_part(line, "@tuning " + *layer.tuning);
    if (layer.root != 440.0f) append_part(line, "@root " + trim_float(layer.root));
    // Effects keep their stored order, and each gets an "@effect" of its own.
    for (const song::note::Effect& effect : layer.effects)
        append_part(line, "@effect " + format_effect(effect));
    return line;
}

std::string format_motif_instance(const song::note::MotifInstance& instance) {
    std::string out =
        "motif " + instance.name + " " + trim_float(instance.start) + " " + instance.sound;
    append_placement_tail(out, instance);
    return out;
}

// Unlike a motif placement, the sound is optional here; without one, any transpose or tuning
// follows the start directly.
std::string format_subtrack_instance(const song::note::SubtrackInstance& instance) {
    std::string out = "subtrack " + instance.name + " " + trim_float(instance.start);
    if (instance.sound) out += " " + *instance.sound;
    append_placement_tail(out, instance);
    return out;
}

// Names the note by index and lists only the fields that are set: index 2 with pitch 5 and volume
// 0 gives "note 2 pitch 5 volume 0". The indent and the line end come from
// `append_placement_lines`.
std::string format_note_override(const song::note::NoteOverride& change) {
    std::string out = "note " + std::to_string(change.index);
    if (change.skip) out += " skip";
    append_optional_number(out, "pitch", change.pitch);
    append_optional_number(out, "start", change.start);
    append_optional_number(out, "duration", change.duration);
    append_optional_number(out, "glide", change.glide);
    append_optional_number(out, "volume", change.volume);
    if (change.text) out += " text \"" + *change.text + "\"";
    if (change.pitch_curve) out += " pitch-curve " + format_curve_points(*change.pitch_curve);
    return out;
}

void serialize_layer(const song::note::Layer& layer, std::string& out) {
    // The check for empty text keeps a layer of defaults from starting with a blank line.
    if (const std::string directives = layer_directives(layer); !directives.empty()) {
        out += directives;
        out += '\n';
    }
    // Sorts pointers, so the const layer keeps its stored order and no note is copied. The
    // pointers are used only within this call, while the layer's note list stays unchanged.
    std::vector<const song::note::Note*> notes;
    notes.reserve(layer.notes.size());
    for (const song::note::Note& note : layer.notes) notes.push_back(&note);
    // Stable, so notes with the same start stay in stored order and the text is the same on each
    // run. Plain `<` would not be a valid sort order if a start were not-a-number.
    std::ranges::stable_sort(notes, format::total_order_less,
                             [](const song::note::Note* note) { return note->start; });
    for (const song::note::Note* note : notes) {
        out += format_note(*note);
        out += '\n';
    }
    for (const song::note::MotifInstance& placement : layer.motifs) {
        out += format_motif_instance(placement);
        out += '\n';
        // Must directly follow its placement line, since an override line carries a note index but
        // does not name the placement it belongs to.
        append_placement_lines(out, placement);
    }
    for (const song::note::SubtrackInstance& placement : layer.subtracks) {
        out += format_subtrack_instance(placement);
        out += '\n';
        append_placement_lines(out, placement);
    }
}

}  // namespace track::serialize
