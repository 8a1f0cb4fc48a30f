/*
 * Reads import lines and turns the paths they name into something a loader can open and a visited
 * set can compare. Parsing keeps each path as written; resolution then joins it to the importing
 * document's directory unless it stands on its own. The cache key is taken from the resolved path,
 * since a relative spelling means different files in different directories.
 */
#include "sectioned/imports.hpp"

#include <system_error>

#include "common/text.hpp"

namespace sectioned {

std::vector<Import> parse_imports(std::span<const std::string> lines) {
    constexpr std::string_view keyword = "@import ";
    std::vector<Import> imports;
    for (const std::string& line : lines) {
        if (line.size() <= 7 || !line.starts_with(keyword)) continue;
        const auto words = common::split_white_space(std::string_view(line).substr(keyword.size()));
        if (words.empty()) continue;
        Import import{std::string(words[0]), std::nullopt, false};
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "as") {
                // The word after "as" is taken whatever it is, so "as refresh" sets an alias named
                // refresh and not the flag. A trailing "as" clears an earlier alias.
                if (i + 1 < words.size())
                    import.alias = std::string(words[++i]);
                else
                    import.alias.reset();
            } else if (words[i] == "refresh") {
                import.refresh = true;
            }
        }
        imports.push_back(std::move(import));
    }
    return imports;
}

bool is_url(std::string_view text) {
    return text.find("://") != std::string_view::npos;
}

bool has_scheme(std::string_view text) {
    // Cutting at the first '/' keeps a later colon from counting: "C:/x" has a scheme, "a/b:c" has
    // none.
    return text.substr(0, text.find('/')).find(':') != std::string_view::npos;
}

std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base_dir,
                                          std::string_view import_path) {
    const std::filesystem::path import(import_path);
    if (has_scheme(import_path) || import.is_absolute() || !base_dir) return import;
    const std::string base = base_dir->string();
    if (common::is_valid_utf8(base) && is_url(base)) {
        // Trailing slashes go first so that the join has exactly one: "lib//" and "a" give
        // "lib/a".
        const std::size_t end = base.find_last_not_of('/');
        return std::filesystem::path(base.substr(0, end == std::string::npos ? 0 : end + 1) + "/" +
                                     std::string(import_path));
    }
    return *base_dir / import;
}

std::filesystem::path cache_key(const std::filesystem::path& path) {
    if (is_url(display_path(path))) return path;
    std::error_code error;
    // The error-code overload reports a missing file without throwing, so the path can serve as
    // its own key.
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

std::string display_path(const std::filesystem::path& path) {
    return common::lossy_utf8(path.string());
}

}  // namespace sectioned
