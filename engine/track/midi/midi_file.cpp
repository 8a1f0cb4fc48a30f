/*
 * Wraps the shared file reader, passing the size bound down and turning its system error into
 * text.
 */
#include "engine/track/midi/midi_file.hpp"

#include <fmt/format.h>

#include <cerrno>

#include "common/read_file.hpp"

namespace track::midi {

std::expected<std::string, common::TextError> read_midi_file(const std::filesystem::path& path) {
    auto bytes = common::read_file(path, max_midi_file_bytes);
    // Tested before the general failure below, which would otherwise report the system's own
    // wording.
    if (!bytes && bytes.error().code() == EFBIG)
        return std::unexpected(
            common::TextError(fmt::format("larger than {} MiB", max_midi_file_bytes >> 20)));
    if (!bytes) return std::unexpected(common::TextError(bytes.error().message()));
    return std::move(*bytes);
}

}  // namespace track::midi
