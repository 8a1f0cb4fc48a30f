#pragma once
// Backup generations of saved files. They live outside the document's folder, in
// <local data>/filekeep/<FNV-1a 64 of the normalised absolute path, 16 hex digits>/, as
// "<file name>.<generation>" with generation 1 the newest.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace filekeep {

// 64-bit FNV-1a of `bytes`.
std::uint64_t fnv1a_64(std::string_view bytes);

std::filesystem::path backup_path(const std::filesystem::path& path, std::size_t generation);

// Creates the backup folder of `path` and its parents; failures are left to the copy that
// follows.
void ensure_backup_dir(const std::filesystem::path& path);

// Shifts generations 1..count-1 up by one (the oldest falls off) and copies the current file to
// generation 1. Nothing happens when `count` is 0 or the file cannot be read (it does not exist);
// a backup that cannot be made is skipped, never an error.
void rotate_backups(const std::filesystem::path& path, std::size_t count);

// rotate_backups with the file's bytes and permissions already read: `current` becomes generation
// 1. The new generation 1 is written and flushed to disk before anything shifts, so a copy that
// fails leaves the generations as they were; once in place the folder is flushed too. Whether
// generation 1 now holds `current` safely on disk.
bool rotate_backups(const std::filesystem::path& path, std::size_t count, std::string_view current,
                    std::filesystem::perms permissions);

}  // namespace filekeep
