#pragma once
// Path helpers of the document layer: the normalised absolute form under which a file is known,
// the file a link leads to, and the user's local application-data folder.

#include <expected>
#include <filesystem>

#include "filekeep/io_error.hpp"

namespace filekeep {

// `path` made absolute against the current folder, with "." components dropped and each ".."
// removing the component before it. Links are not resolved; an empty path stays empty.
std::filesystem::path normalised_absolute(const std::filesystem::path& path);

// `path` with its last component followed through symbolic links, as often as they chain, to
// the entry that is no link: that entry's path, which need not exist. The folders on the way are
// left as they are. Fails with "Too many levels of symbolic links" after 40 links.
std::expected<std::filesystem::path, IoError> followed_links(const std::filesystem::path& path);

// The user's local application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share; the system temporary folder when there is no home either.
std::filesystem::path local_data_dir();

// The last component of `path` when it names an entry ("" for a root, "." or "..").
std::filesystem::path file_name_of(const std::filesystem::path& path);

}  // namespace filekeep
