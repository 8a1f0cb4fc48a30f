/*
 * Turns one text line of a track into a note, a motif placement or a subtrack placement, and can
 * file the result in a layer. The first word decides the form: two keywords select the placements,
 * and any other word is the sound of a note. From there the tokens are consumed strictly left to
 * right, required fields before options, and the first problem ends parsing with an error that
 * carries the line number. Notes inside motifs share the field parser but have no leading sound.
 */
#include "engine/track/format/clips.hpp"

#include <fmt/format.h>

#include <utility>

#include "engine/song/audio_filename.hpp"
#include "engine/track/format/note_options.hpp"
#include "engine/track/format/scalars.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format::clips {

namespace {

using song::note::MotifInstance;
using song::note::Note;
using song::note::SubtrackInstance;

// Reads the next token as a number, or fails with `missing` when there is none.
std::expected<float, ParseError> required_number(Tokens& tokens, std::size_t line,
                                                 std::string_view what, std::string_view missing) {
    // Keeps two failures apart: no token gives the caller's `missing` text, while a token that is
    // not a number gives parse_float's error, which is told the field's name through `what`.
    const auto token = tokens.next();
    if (!token) return std::unexpected(err(line, std::string(missing)));
    return parse_float(*token, line, what);
}

// The three positional numbers and the options, without a sound. `prefix` starts the messages
// of missing fields ("note" or "motif note").
std::expected<Note, ParseError> parse_note_fields(Tokens& tokens, std::size_t line,
                                                  std::string_view prefix) {
    // The order of these calls is the order of the fields in the text, and a failure returns
    // before the next token is taken. "0 60 1" reads as start 0, pitch 60 and duration 1, and the
    // note's sound is left for the caller to set.
    auto start = required_number(tokens, line, "start", fmt::format("{} needs start", prefix));
    if (!start) return std::unexpected(std::move(start.error()));
    auto pitch = required_number(tokens, line, "pitch", fmt::format("{} needs pitch", prefix));
    if (!pitch) return std::unexpected(std::move(pitch.error()));
    auto duration =
        required_number(tokens, line, "duration", fmt::format("{} needs duration", prefix));
    if (!duration) return std::unexpected(std::move(duration.error()));
    auto options = parse_note_options(tokens, line);
    if (!options) return std::unexpected(std::move(options.error()));

    Note note;
    note.start = *start;
    note.pitch = *pitch;
    note.volume = options->volume;
    note.volume_curve = std::move(options->volume_curve);
    note.text = std::move(options->text);
    note.text_apostrophe = options->text_apostrophe;
    note.arpeggio = std::move(options->arpeggio);
    note.arpeggio_rate = options->arpeggio_rate;
    note.pitch_repeat = options->pitch_repeat;
    note.volume_repeat = options->volume_repeat;
    // The duration has no field of its own here; it becomes a single hold segment. The glide is
    // applied last, when the pitch and that segment are in place.
    note.last_segment = song::note::NoteSegment::hold(*duration);
    note.set_pitch_curve(options->glide);
    return note;
}

// Reads "transpose value" and "tuning name" options; `kind` names the placement in messages.
template <class Placement>
std::expected<void, ParseError> read_placement_options(Placement& placement, Tokens& tokens,
                                                       std::size_t line, std::string_view kind) {
    // Reads to the end of the line, so it must be the last step of a placement. The options may
    // come in either order, and a repeated one overwrites the earlier: "transpose 2 transpose 5"
    // leaves 5. Any other word is an error, which also catches surplus fields.
    while (const auto token = tokens.next()) {
        if (*token == "transpose") {
            const auto value = tokens.next();
            if (!value) return std::unexpected(err(line, "transpose needs a value"));
            auto transpose = parse_float(*value, line, "transpose");
            if (!transpose) return std::unexpected(std::move(transpose.error()));
            placement.transpose = *transpose;
        } else if (*token == "tuning") {
            const auto name = tokens.next();
            if (!name) return std::unexpected(err(line, "tuning needs a name"));
            placement.tuning = std::string(*name);
        } else {
            return std::unexpected(
                err(line, fmt::format("unexpected {} token '{}'", kind, *token)));
        }
    }
    return {};
}

// "motif riff 4 piano transpose 2" places riff at 4 with the sound piano, transposed by 2. The
// keyword has already been consumed by parse_track_line.
std::expected<TrackLine, ParseError> parse_motif_placement(Tokens& tokens, std::size_t line) {
    MotifInstance placement;
    const auto name = tokens.next();
    if (!name) return std::unexpected(err(line, "motif needs a name"));
    placement.name = std::string(*name);
    auto start = required_number(tokens, line, "start", "motif needs start");
    if (!start) return std::unexpected(std::move(start.error()));
    placement.start = *start;
    // The sound is required, so the word after the start is taken as the sound whatever it says,
    // even when it matches an option name.
    const auto sound = tokens.next();
    if (!sound) return std::unexpected(err(line, "motif needs a sound"));
    placement.sound = std::string(*sound);
    if (auto read = read_placement_options(placement, tokens, line, "motif"); !read)
        return std::unexpected(std::move(read.error()));
    return placement;
}

std::expected<TrackLine, ParseError> parse_subtrack_placement(Tokens& tokens, std::size_t line) {
    SubtrackInstance placement;
    const auto name = tokens.next();
    if (!name) return std::unexpected(err(line, "subtrack needs a name"));
    placement.name = std::string(*name);
    auto start = required_number(tokens, line, "start", "subtrack needs start");
    if (!start) return std::unexpected(std::move(start.error()));
    placement.start = *start;
    // The sound is optional, so the next word is only peeked at: an option keyword must stay in
    // the stream for read_placement_options. "subtrack verse 8 tuning just" thus has no sound of
    // its own, while in "subtrack verse 8 piano" the word piano is taken and then consumed.
    if (const auto sound = tokens.peek(); sound && *sound != "transpose" && *sound != "tuning") {
        placement.sound = std::string(*sound);
        tokens.next();
    }
    if (auto read = read_placement_options(placement, tokens, line, "subtrack"); !read)
        return std::unexpected(std::move(read.error()));
    return placement;
}

}  // namespace

// For "kick.wav" the message suggests the definition <name>: sample "kick.wav", where <name> is
// literal text for the user to replace.
std::string audio_clip_message(std::string_view name) {
    return fmt::format(
        "audio clips were replaced by sampler sounds: define '<name>: sample \"{}\"' under '# "
        "Sounds' and place it as a note",
        name);
}

std::expected<TrackLine, ParseError> parse_track_line(std::string_view line,
                                                      std::size_t line_number) {
    Tokens tokens(line);
    const auto first = tokens.next();
    if (!first) return std::unexpected(err(line_number, "empty track line"));
    // The keywords are tested before anything else, so a note line cannot start with a sound
    // called motif or subtrack.
    if (*first == "motif") return parse_motif_placement(tokens, line_number);
    if (*first == "subtrack") return parse_subtrack_placement(tokens, line_number);
    // Must come before the note fields are read; otherwise a line in the old form could fail on a
    // missing or malformed number and never show the advice on how to replace it.
    if (song::is_audio_filename(*first))
        return std::unexpected(err(line_number, audio_clip_message(*first)));
    auto note = parse_note_fields(tokens, line_number, "note");
    if (!note) return std::unexpected(std::move(note.error()));
    note->sound = std::string(*first);
    // The explicit move matters because the returned type differs from the local's: the note is
    // moved into the TrackLine instead of being copied.
    return std::move(*note);
}

std::expected<ClipKind, ParseError> add_clip_line(song::note::Layer& layer, std::string_view line,
                                                  std::size_t line_number) {
    // The line is parsed completely before the layer is touched, so a failed line leaves the layer
    // as it was. The returned kind tells the caller which of the three lists grew; the new entry
    // is its last element.
    auto parsed = parse_track_line(line, line_number);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (auto* note = std::get_if<Note>(&*parsed)) {
        layer.notes.push_back(std::move(*note));
        return ClipKind::Note;
    }
    if (auto* motif = std::get_if<MotifInstance>(&*parsed)) {
        layer.motifs.push_back(std::move(*motif));
        return ClipKind::Motif;
    }
    // Subtrack is the one alternative left. If TrackLine gains another, it needs its own branch
    // above, or std::get throws here.
    layer.subtracks.push_back(std::move(std::get<SubtrackInstance>(*parsed)));
    return ClipKind::Subtrack;
}

// The line starts directly with the start time, and the returned note's sound stays at its
// default.
std::expected<Note, ParseError> parse_motif_note(std::string_view line, std::size_t line_number) {
    Tokens tokens(line);
    return parse_note_fields(tokens, line_number, "motif note");
}

}  // namespace track::format::clips
