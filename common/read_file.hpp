#pragma once
// Reading a whole file into memory.

#include <expected>
#include <filesystem>
#include <string>

#include "common/system_error.hpp"

namespace common {

// Every byte of the file, or the system's error: a missing file fails with ENOENT, a folder with
// EISDIR, a read that breaks off with its own error (an interrupted read is resumed).
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path);

}  // namespace common
