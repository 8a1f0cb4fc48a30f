#pragma once
// Whole-file reading, and the atomic replacement of a file: the new bytes go to a temporary file
// next to the target that is flushed to disk and then renamed over it (see AtomicWriter), so that
// the target holds either its old bytes or the new ones, whatever fails and whenever the machine
// stops.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "filekeep/io_error.hpp"

namespace filekeep {

// The whole file (common::read_file), its failure as an IoError; more than `max_bytes` fails
// with EFBIG.
std::expected<std::string, IoError> read_file(const std::filesystem::path& path,
                                              std::uint64_t max_bytes = UINT64_MAX);

// Replaces the file at `path` by `bytes`, keeping the permissions of the file it replaces; a
// link at `path` stays and the file it leads to is replaced. On failure the target is untouched
// and no temporary file is left behind.
std::expected<void, IoError> write_atomic(const std::filesystem::path& path,
                                          std::string_view bytes);

}  // namespace filekeep
