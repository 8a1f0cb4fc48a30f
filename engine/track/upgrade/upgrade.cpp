/*
 * Rebuilds old notation as lines of the current block syntax and hands them to the current section
 * parsers, so old entries meet the same checks as new ones. Headings are checked first, then
 * one-line sounds are converted, and last the directives at the top become a song, but only in a
 * document that has no songs yet. Each step edits the document in place and reports whether it
 * changed something; an error ends the run and leaves earlier edits standing.
 */
#include "engine/track/upgrade/upgrade.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "common/text.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::upgrade {

namespace {

using sectioned::ParseError;

ParseError document_error(std::string message) {
    return ParseError::section(format::document_err(std::move(message)));
}

// Compared with the whole first word of an entry; an entry whose first word is not listed passes
// through unchanged, as a harmonic would.
constexpr std::array<std::string_view, 16> setting_words{
    "voice",  "steps",   "noise",   "decay",   "slide",   "detune",   "volume",     "attack",
    "sample", "sustain", "release", "vibrato", "tremolo", "arpeggio", "distortion", "vol-jitter",
};

// Step 2: the '# Sounds' preamble lines as one-line sounds.
std::expected<bool, ParseError> upgrade_one_line_sounds(multisong::TrackSections& sections) {
    auto& sounds = sections.sounds;
    // The preamble is emptied before its lines are parsed, so an error further down leaves it
    // empty, with the sounds converted so far already added.
    const std::vector<std::string> lines = std::move(sounds.preamble);
    sounds.preamble.clear();
    for (const std::string& raw : lines) {
        const std::string_view line = common::trim(raw);
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::unexpected(document_error(
                fmt::format("'{}' sits before the first block of '# Sounds' and is not a pre-0.20 "
                            "sound definition either",
                            line)));
        const std::string name(common::trim(line.substr(0, colon)));
        const std::string_view entries = line.substr(colon + 1);
        // Entries are split at commas, and an odd number of quotes means one was never closed, so
        // the line is refused before splitting.
        if (std::count(entries.begin(), entries.end(), '"') % 2 != 0)
            return std::unexpected(document_error(fmt::format(
                "sound '{}' has an unbalanced quote, so its entries cannot be split on commas "
                "safely",
                name)));
        if (sounds.find(name))
            return std::unexpected(document_error(fmt::format(
                "sound '{}' is defined both in the old one-line syntax and as a '## {}' block",
                name, name)));
        const std::vector<std::string> body = upgrade_sound_lines(entries);
        auto sound = sectioned::SectionKind<song::sound::Sound>::parse(body);
        if (!sound) return std::unexpected(std::move(sound.error()));
        sounds.items.push_back({name, std::move(*sound), std::nullopt});
    }
    // True for a preamble of blank lines alone too, since it has been cleared.
    return !lines.empty();
}

// Step 3: song directives at the top of the file become a song named `song_name`.
std::expected<bool, ParseError> upgrade_top_song(multisong::TrackDocument& document,
                                                 std::string_view song_name) {
    // Imports stay at the top of the document and other non-blank lines form the song's body;
    // blank lines are dropped.
    std::vector<std::string> imports;
    std::vector<std::string> body;
    for (const std::string& line : document.preamble) {
        if (common::trim_start(line).starts_with("@import"))
            imports.push_back(line);
        else if (!common::trim(line).empty())
            body.push_back(line);
    }
    // Nothing has been touched yet, so a preamble of imports and blank lines stays exactly as it
    // was.
    if (body.empty()) return false;
    auto song = sectioned::SectionKind<multisong::Song>::parse(body);
    if (!song) return std::unexpected(std::move(song.error()));
    // A song that names no layers gets every layer of the document, in document order.
    if (song->layers.empty())
        for (const auto& layer : document.sections.layers.items) song->layers.push_back(layer.name);
    // Jumps named song files; songs are now named after the file's stem.
    const auto to_stem = [](std::string& target) {
        // "songs/intro.txt" becomes "intro"; a target without a stem, such as "songs/", is kept as
        // it is.
        const std::filesystem::path stem = std::filesystem::path(target).stem();
        if (!stem.empty()) target = stem.native();
    };
    for (auto& jump : song->jumps) to_stem(jump.target);
    for (auto& jump : song->jump_ats) to_stem(jump.jump.target);
    document.sections.songs.items.push_back(
        {std::string(song_name), std::move(*song), std::nullopt});
    // Replaced only once the song has parsed, so a parse error keeps the directives in the
    // preamble.
    document.preamble = std::move(imports);
    return true;
}

}  // namespace

std::string sound_entry_line(std::string_view entry) {
    const auto words = common::split_white_space(entry);
    const bool setting = !words.empty() && std::find(setting_words.begin(), setting_words.end(),
                                                     words.front()) != setting_words.end();
    return setting ? "@" + std::string(entry) : std::string(entry);
}

// Cuts at each comma: " sine 1, decay 0.25,, " gives "sine 1" and "@decay 0.25", the blank pieces
// being skipped.
std::vector<std::string> upgrade_sound_lines(std::string_view entries) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = entries.find(',', from);
        // Without a further comma, npos serves as the length and takes the rest of the text.
        const std::string_view piece = common::trim(
            entries.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (!piece.empty()) lines.push_back(sound_entry_line(piece));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return lines;
}

std::expected<bool, ParseError> upgrade_pre_0_20(multisong::TrackDocument& document,
                                                 std::string_view song_name) {
    // Runs before the first edit, so this refusal leaves the document unchanged. A title such as
    // "Sound kick" is caught by its space.
    for (const sectioned::UnknownSection& section : document.unknown)
        if (common::has_white_space(section.title))
            return std::unexpected(document_error(fmt::format(
                "'# {}' is a pre-0.13 header carrying its name, older than this upgrade handles: "
                "rewrite it as a '## <name>' block under a plural section header by hand first",
                section.title)));
    auto sounds = upgrade_one_line_sounds(document.sections);
    if (!sounds) return sounds;
    // With a song already present, directives at the top are left in the preamble.
    if (document.sections.songs.items.empty()) {
        auto song = upgrade_top_song(document, song_name);
        if (!song) return song;
        // A new song counts as a change whatever the sounds step reported; without one, that
        // step's result decides.
        if (*song) return true;
    }
    return *sounds;
}

}  // namespace track::upgrade
