/*
 * Builds a track document from raw bytes; no path returns an error.
 */
#include "filekeep/track_file.hpp"

#include "common/text.hpp"

namespace filekeep {

std::expected<TrackFile, TrackFile::LoadError> TrackFile::load(std::string_view bytes) {
    return TrackFile{common::lossy_utf8(bytes)};
}

}  // namespace filekeep
