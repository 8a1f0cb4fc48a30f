#pragma once
// Reading a file the user names. Only regular files are read: a FIFO would block the reader until
// some writer came along, and a device such as /dev/zero never ends, so both are refused before
// anything waits on them.

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/system_error.hpp"

namespace common {

// The errno a refused special file carries (its text is the one-line message instead).
inline constexpr int not_regular_file_code = EINVAL;

// Whether `error` is the refusal of a file that is not a regular file.
bool is_not_regular_file(const SystemError& error);

// A descriptor of the regular file at `path`, opened for reading, close-on-exec and blocking
// once open. The open itself never blocks: a FIFO, socket or device fails with "'<path>' is not
// a regular file" (code not_regular_file_code) without being opened where a stat shows it, and
// without being read where it was swapped in meanwhile; a folder fails with EISDIR. The caller
// closes the descriptor.
std::expected<int, SystemError> open_regular_file(const std::filesystem::path& path);

// Every byte of the regular file, or the system's error: a missing file fails with ENOENT, a
// folder with EISDIR, anything else that is not a regular file as open_regular_file says, a
// read that breaks off with its own error (an interrupted read is resumed). A file of more than
// `max_bytes` bytes fails with EFBIG before more than that is held.
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = UINT64_MAX);

}  // namespace common
