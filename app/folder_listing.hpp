#pragma once
// The files a folder adds to the playlist: its entries one level deep that the player opens, in
// natural order. Reading a folder can fail part-way (a network share that stops answering for a
// moment); that does not end the listing. The folder is read again from its start, entries seen
// before are passed over, and the reading stops once a pass completes or a few passes in a row
// fail without finding anything new.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace app {

// The entries of one folder, read in passes from its first entry.
class FolderReader {
public:
    virtual ~FolderReader() = default;
    // Starts a pass at the folder's first entry; false when the folder cannot be listed.
    virtual bool restart() = 0;
    // The next entry of the pass; none after the last. An error ends the pass.
    virtual std::expected<std::optional<std::filesystem::path>, std::error_code> next() = 0;
};

// Reads a folder of the file system. Entries are not examined beyond their names: a dangling
// link or a subfolder passes like a file.
std::unique_ptr<FolderReader> folder_reader(const std::filesystem::path& folder);

// Passes in a row that end in an error without a new entry before the reading gives up.
inline constexpr int fruitless_passes = 3;

// Every entry whose extension the player opens, each once, sorted stably by the natural order of
// the file names. A folder that cannot be listed gives nothing.
std::vector<std::filesystem::path> playable_entries(FolderReader& reader);
std::vector<std::filesystem::path> playable_entries(const std::filesystem::path& folder);

}  // namespace app
