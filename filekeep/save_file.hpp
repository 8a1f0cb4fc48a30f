#pragma once
// Saving a document's bytes: the atomic replacement of the file together with its backup
// generations, ordered so that neither a failed nor an unchanged save costs a backup.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>

#include "filekeep/io_error.hpp"

namespace filekeep {

// Replaces the file at `path` by `bytes` as write_atomic does (a link at `path` stays a link and
// the file it leads to is replaced), keeping `backup_count` generations of the versions it
// replaces, under `path` as given. The generations rotate only once the new bytes are safely on
// disk in the temporary file, and not at all when the file already holds exactly `bytes`: a save
// that fails, or that changes nothing, leaves every generation as it was.
std::expected<void, IoError> save_file(const std::filesystem::path& path, std::string_view bytes,
                                       std::size_t backup_count);

}  // namespace filekeep
