/*
 * Works out paths by text and by file system: a lexical absolute form, the end of a chain of
 * links, the per-user data folder and an entry's last name. The functions share no state. Failing
 * to learn the current or temporary folder is absorbed with a fallback, while a link that cannot
 * be read is returned as an error.
 */
#include "filekeep/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace filekeep {

std::filesystem::path normalised_absolute(const std::filesystem::path& path) {
    if (path.empty()) return path;
    std::filesystem::path absolute = path;
    if (path.is_relative()) {
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        // Without a current folder the path stays relative and is still tidied below.
        if (!ec) absolute = current / path;
    }
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : absolute.relative_path()) {
        if (part.empty() || part == ".") continue;
        // For /a/./b/../c the parts grow to a, b, shrink to a, and end as a, c. A ".." with no
        // named part before it is kept.
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::filesystem::path out = absolute.root_path();
    for (const std::filesystem::path& part : parts) out /= part;
    return out;
}

std::expected<std::filesystem::path, IoError> followed_links(const std::filesystem::path& path) {
    // The limit the kernel applies to a path's links.
    constexpr int max_links = 40;
    std::filesystem::path at = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // A failing lstat also ends the walk with success, so a dangling link yields the path it
        // points to.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // Tested only once another link is found: 40 links pass, the 41st fails.
        if (links == max_links) return std::unexpected(IoError::from_errno(ELOOP));
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec) return std::unexpected(IoError::from_errno(ec.value()));
        // A relative link is read from the folder the link is in.
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
}

namespace {

std::filesystem::path home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    // Backs the strings `entry` points to, so it must outlive the copy into the returned path.
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path local_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const std::filesystem::path home = home_dir(); !home.empty())
        return home / ".local" / "share";
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

std::filesystem::path file_name_of(const std::filesystem::path& path) {
    // Trailing slashes go first, since filename() of "a/b/" is empty; a lone "/" stays.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::filesystem::path name = std::filesystem::path(text).filename();
    if (name == "." || name == "..") return {};
    return name;
}

}  // namespace filekeep
