#pragma once
// What the player plays: one track document with every import merged in, checked, with the name
// of the song to start with and the directory it came from. A plain value; the player shares it
// read-only with render threads (e.g. as std::shared_ptr<const SongProgram>).

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/track/multisong/track_sections.hpp"
#include "sectioned/parse_error.hpp"

namespace track {

struct SongProgram {
    multisong::TrackDocument document;  // imports merged into its sections
    std::string entry;                  // the entry song's name
    // Directory of the file the program was loaded from; none for in-memory sources.
    std::optional<std::filesystem::path> base_dir;
    // The files `load` looked for while resolving imports (read or not; the built-in libraries
    // are not files), in the order asked for. Empty for in-memory sources.
    std::vector<std::filesystem::path> imported_files;

    // Reads the file, parses it, merges its imports (files relative to each document's own
    // folder, and the built-in "std:" libraries) and checks it. Unreadable imports and URLs are
    // skipped; an unknown "std:" name anywhere in the tree is reported once everything loaded.
    // `refresh` only matters for imports that would be downloaded.
    static std::expected<SongProgram, sectioned::ParseError> load(const std::filesystem::path& path,
                                                                  bool refresh);

    // From texts held in memory, as (name, text) pairs; `entry` names the one to start from.
    // Imports are looked up among the built-in libraries, then by file name among the sources;
    // others are skipped. A later source of the same name replaces an earlier one.
    static std::expected<SongProgram, sectioned::ParseError> from_sources(
        std::string_view entry, std::span<const std::pair<std::string, std::string>> sources);

    // Checks an already parsed (and import-resolved) document and names its entry song: the
    // first song of its list.
    static std::expected<SongProgram, sectioned::ParseError> from_document(
        multisong::TrackDocument document, std::optional<std::filesystem::path> base_dir);

    // The first song named `entry`, or null.
    const multisong::Song* entry_song() const;

    // The length in beats of the first song of that name (its '@length', else the end of its
    // layers' content); none for an unknown song.
    std::optional<float> song_length(std::string_view name) const;

    // Names of layers that place themselves through sub-layer placements, directly or through
    // others; sorted, each once.
    std::vector<std::string> cyclic_subtracks() const;

    // "song::marker" for every '@jump-at' at a marker its song does not define.
    std::vector<std::string> unresolved_jump_markers() const;

    // Every '@jump' and '@jump-at' target that names no song, per song in order, duplicates kept.
    std::vector<std::string> unresolved_jump_targets() const;
};

}  // namespace track
