#pragma once
// Reading a track document's text for the document layer.

#include <expected>
#include <filesystem>
#include <string>

#include "sectioned/parse_error.hpp"

namespace track {

// `track::format::source::read_source`, its error wrapped in `sectioned::ParseError::Section`.
std::expected<std::string, sectioned::ParseError> read_source(const std::filesystem::path& path);

}  // namespace track
