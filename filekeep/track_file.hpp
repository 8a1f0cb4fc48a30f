#pragma once
// The document format of a track document: its text. Any bytes load (invalid UTF-8 sequences
// become U+FFFD) and the text is stored as it is.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "filekeep/file_format.hpp"

namespace filekeep {

struct TrackFile {
    // Larger files are not read: the loader refuses documents past this size too.
    static constexpr std::uint64_t max_bytes = std::uint64_t{64} << 20;

    std::string text;

    using LoadError = NeverFails;
    static std::expected<TrackFile, LoadError> load(std::string_view bytes);
    static std::string store(const TrackFile& file) { return file.text; }

    friend bool operator==(const TrackFile&, const TrackFile&) = default;
};

static_assert(FileFormat<TrackFile>);

}  // namespace filekeep
