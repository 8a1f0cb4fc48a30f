#pragma once
// '@import' lines and the resolution of the paths they name.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sectioned {

struct Import {
    std::string path;                  // as written
    std::optional<std::string> alias;  // prefix for names that collide
    bool refresh = false;

    bool operator==(const Import&) const = default;
};

// Gives the text of a resolved import path, or nothing to skip the import silently. The flag is
// the import's refresh request. A loader keeps any error it wants reported itself.
using Loader =
    std::function<std::optional<std::string>(const std::filesystem::path& resolved, bool refresh)>;

// The cache keys of the documents imported during one resolution.
using Visited = std::set<std::filesystem::path>;

// The import lines among `lines`, in order: lines that start exactly with "@import " and name a
// path, optionally followed by "as <alias>" and "refresh".
std::vector<Import> parse_imports(std::span<const std::string> lines);

// The path an import names, seen from the directory of the importing document. Built-in names,
// URLs and drive-letter paths (anything with a ':' before its first '/') stay as written.
std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base_dir,
                                          std::string_view import_path);

bool is_url(std::string_view text);

bool has_scheme(std::string_view text);

// The canonical absolute form of an existing file, so that every spelling of one file gives one
// key; URLs and paths the file system cannot resolve are their own key.
std::filesystem::path cache_key(const std::filesystem::path& path);

// The path as text for messages (invalid UTF-8 replaced).
std::string display_path(const std::filesystem::path& path);

}  // namespace sectioned
