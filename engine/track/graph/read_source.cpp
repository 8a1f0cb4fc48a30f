/*
 * Forwards to the format layer's reader, moving its text out on success and its error into a
 * section error.
 */
#include "engine/track/graph/read_source.hpp"

#include "engine/track/format/source.hpp"

namespace track {

std::expected<std::string, sectioned::ParseError> read_source(const std::filesystem::path& path) {
    auto text = format::source::read_source(path);
    if (!text) return std::unexpected(sectioned::ParseError::section(std::move(text.error())));
    return std::move(*text);
}

}  // namespace track
