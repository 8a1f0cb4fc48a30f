#pragma once
// Reading a whole file into memory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/system_error.hpp"

namespace common {

// Every byte of the file, or the system's error: a missing file fails with ENOENT, a folder with
// EISDIR, a read that breaks off with its own error (an interrupted read is resumed). A file of
// more than `max_bytes` bytes fails with EFBIG before more than that is held.
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = UINT64_MAX);

}  // namespace common
