/*
 * Reads one indented line under a placement and records it as a note override or a trim.
 * apply_placement_override looks at the first word, and for "note" it reads the index and passes
 * the remaining tokens to read_override_fields, which fills one NoteOverride. The motif and
 * subtrack functions hand it their own placement's overrides and trim, so both kinds of placement
 * follow the same rules. Nothing is stored until the whole line has been read, so a line that
 * fails leaves the placement as it was.
 */
#include "engine/track/format/placement_overrides.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "engine/track/format/note_curves.hpp"
#include "engine/track/format/note_options.hpp"
#include "engine/track/format/scalars.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format::clips {

namespace {

using song::note::NoteOverride;

// Reads the fields after "note <index>" into `change`.
std::expected<void, ParseError> read_override_fields(NoteOverride& change, Tokens& tokens,
                                                     std::size_t line) {
    // Fields come in any order, except that pitch-curve has to be the last, and a repeated field
    // takes its last value.
    while (const auto field = tokens.next()) {
        if (*field == "skip") {
            change.skip = true;
        } else if (*field == "pitch-curve") {
            // The rest of the line is the point list.
            std::string text;
            // The tokens are joined again because points are split at commas, not at spaces: "0 0,
            // 1 2" is four tokens but two points. No field can follow, since its words would be
            // taken as points.
            while (const auto token = tokens.next()) {
                if (!text.empty()) text += ' ';
                text += *token;
            }
            auto points = parse_wave_points(text, line);
            if (!points) return std::unexpected(std::move(points.error()));
            change.pitch_curve = std::move(*points);
            return {};
        } else if (*field == "text") {
            const auto first = tokens.next();
            if (!first || !first->starts_with('"'))
                return std::unexpected(err(line, "override text must be quoted"));
            auto text = read_quoted(first->substr(1), tokens, line);
            if (!text) return std::unexpected(std::move(text.error()));
            // Drops every leading apostrophe. For a text of nothing else find_first_not_of gives
            // npos, and erase then clears the whole text.
            text->erase(0, text->find_first_not_of('\''));
            change.text = std::move(*text);
        } else {
            const auto token = tokens.next();
            if (!token)
                return std::unexpected(
                    err(line, fmt::format("override '{}' needs a value", *field)));
            // The value is read before the field name is checked, so an unknown field is reported
            // as such only when a number follows it; otherwise the error is about the value.
            auto value = parse_float(*token, line, *field);
            if (!value) return std::unexpected(std::move(value.error()));
            if (*field == "pitch")
                change.pitch = *value;
            else if (*field == "start")
                change.start = *value;
            else if (*field == "duration")
                change.duration = *value;
            else if (*field == "glide")
                change.glide = *value;
            else if (*field == "volume")
                change.volume = *value;
            else
                return std::unexpected(
                    err(line, fmt::format("unknown override field '{}'", *field)));
        }
    }
    return {};
}

}  // namespace

// Checks the form of the number only; whether a note with that index exists is not known here.
std::expected<std::size_t, ParseError> parse_index(std::string_view token, std::size_t line,
                                                   std::string_view what) {
    if (const auto index = read_whole_usize(token)) return *index;
    return std::unexpected(err(line, fmt::format("invalid index for {}: '{}'", what, token)));
}

std::expected<void, ParseError> apply_placement_override(
    std::vector<song::note::NoteOverride>& overrides, std::optional<song::note::Trim>& trim,
    std::string_view line, std::size_t line_number) {
    Tokens tokens(line);
    const auto kind = tokens.next();
    if (!kind) return std::unexpected(err(line_number, "empty placement override"));

    if (*kind == "note") {
        const auto index_token = tokens.next();
        if (!index_token) return std::unexpected(err(line_number, "note override needs an index"));
        auto index = parse_index(*index_token, line_number, "note index");
        if (!index) return std::unexpected(std::move(index.error()));
        NoteOverride change;
        change.index = *index;
        if (auto read = read_override_fields(change, tokens, line_number); !read)
            return std::unexpected(std::move(read.error()));
        // Two lines for the same index make two entries, in the order written.
        overrides.push_back(std::move(change));
        return {};
    }
    if (*kind == "trim") {
        // Counting the tokens first gives a short or long line its own error and ensures that the
        // two next() calls below, used without a test, have a token to return.
        if (tokens.remaining() < 2)
            return std::unexpected(err(line_number, "trim needs <from> <count>"));
        if (tokens.remaining() > 2)
            return std::unexpected(err(line_number, "trim takes only <from> <count>"));
        auto from = parse_index(*tokens.next(), line_number, "trim from");
        if (!from) return std::unexpected(std::move(from.error()));
        auto count = parse_index(*tokens.next(), line_number, "trim count");
        if (!count) return std::unexpected(std::move(count.error()));
        // "trim 2 3" sets a from of 2 and a count of 3, in place of any earlier trim line.
        trim = song::note::Trim{*from, *count};
        return {};
    }
    return std::unexpected(err(
        line_number, fmt::format("placement override must be 'note' or 'trim', got '{}'", *kind)));
}

std::expected<void, ParseError> apply_motif_override(song::note::MotifInstance& placement,
                                                     std::string_view line,
                                                     std::size_t line_number) {
    return apply_placement_override(placement.overrides, placement.trim, line, line_number);
}

std::expected<void, ParseError> apply_subtrack_override(song::note::SubtrackInstance& placement,
                                                        std::string_view line,
                                                        std::size_t line_number) {
    return apply_placement_override(placement.overrides, placement.trim, line, line_number);
}

}  // namespace track::format::clips
