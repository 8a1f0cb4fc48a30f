#pragma once
// Where the text of a track document comes from: a file, or one of the built-in instrument
// libraries named "std:…". Nothing is ever fetched over a network.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/track/format/parse_error.hpp"

namespace track::format::source {

// The text at `path`: a built-in library for a "std:" name (an unknown name is an `ImportRead`
// error), an `ImportDownload` error for anything holding "://", else the whole file as UTF-8
// (`ImportRead` with the system's error when it cannot be read).
std::expected<std::string, ParseError> read_source(const std::filesystem::path& path);

// The built-in text of a full "std:" name ("std:drums", ...), compared exactly.
std::optional<std::string_view> std_source(std::string_view name);

// The built-in text when the path is valid UTF-8, starts with "std:" and names a library.
std::optional<std::string_view> std_import(const std::filesystem::path& path);

// Whether the path is valid UTF-8 starting with "std:".
bool is_std_path(const std::filesystem::path& path);

}  // namespace track::format::source
