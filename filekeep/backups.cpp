/*
 * Keeps numbered older versions of a file in a folder of its own under the local data directory.
 * Both the scan and the shift take their paths from backup_path(), so they agree on folder and
 * names. rotate_backups() first gets the new copy onto disk under a temporary name, then renames
 * the existing generations, and commits the copy as generation 1 last.
 */
#include "filekeep/backups.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "common/text.hpp"
#include "filekeep/atomic_writer.hpp"
#include "filekeep/file_io.hpp"
#include "filekeep/paths.hpp"

namespace filekeep {

std::uint64_t fnv1a_64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Without the cast, a byte of 0x80 or more would sign-extend where char is signed and
        // change the upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::filesystem::path backup_path(const std::filesystem::path& path, std::size_t generation) {
    // A different hash or normalisation would lead to another folder, and the backups already made
    // would no longer be found.
    const std::filesystem::path folder =
        local_data_dir() / "filekeep" /
        fmt::format("{:016x}", fnv1a_64(normalised_absolute(path).native()));
    const std::filesystem::path name = file_name_of(path);
    if (name.empty()) return folder / std::to_string(generation);
    return folder / fmt::format("{}.{}", common::lossy_utf8(name.native()), generation);
}

void ensure_backup_dir(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(backup_path(path, 1).parent_path(), ec);
}

namespace {

// The highest generation of `path` present in its backup folder, 0 when there is none. Shifting
// starts there, so that a huge count costs no more than the generations that exist.
std::size_t newest_existing_generation(const std::filesystem::path& path) {
    // Where the folder is missing, the iterator sets `ec`, the loop does not run and the result is
    // 0.
    const std::filesystem::path first = backup_path(path, 1);
    const std::string name = first.filename().native();
    const std::string prefix = name.substr(0, name.size() - 1);  // "<file name>." or ""
    std::size_t highest = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(first.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().native();
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = entry.substr(prefix.size());
        // Any number of 19 digits is below 2^64, so stoull cannot overflow.
        if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max<std::size_t>(highest, std::stoull(digits));
    }
    return highest;
}

}  // namespace

void rotate_backups(const std::filesystem::path& path, std::size_t count) {
    if (count == 0) return;
    const auto current = read_file(path);
    if (!current) return;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return;
    (void)rotate_backups(path, count, *current, status.permissions());
}

bool rotate_backups(const std::filesystem::path& path, std::size_t count, std::string_view current,
                    std::filesystem::perms permissions) {
    if (count == 0) return false;
    ensure_backup_dir(path);
    auto copy = AtomicWriter::open(backup_path(path, 1));
    if (!copy) return false;
    // As private as the file it keeps.
    copy->set_permissions(permissions);
    if (!copy->append(current) || !copy->sync()) return false;
    // With count 3 and generations 1 and 2 present, top is 3: 2 becomes 3, then 1 becomes 2. With
    // 3 present as well, top is still 3 and the old 3 is overwritten. Going from the top down
    // moves each generation before its name is reused.
    const std::size_t top = std::min(count, newest_existing_generation(path) + 1);
    std::error_code ec;
    for (std::size_t g = top; g >= 2; --g)
        std::filesystem::rename(backup_path(path, g - 1), backup_path(path, g), ec);
    // Also flushes the folder, which makes the shifts durable with it.
    return copy->commit().has_value();
}

}  // namespace filekeep
