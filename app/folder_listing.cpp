/*
 * Collects a folder's playable entries even when reading it fails part-way. The listing drives a
 * reader in passes: a restart, then one entry at a time until none is left or an error ends the
 * pass. The set of paths seen outlives the passes, so a repeated pass adds only what is new.
 * Sorting comes last, over the finds of all passes together.
 */
#include "app/folder_listing.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "app/playlist.hpp"

namespace app {
namespace {

// The standard directory iterator ends at a failed read and cannot go on from there: a new pass
// opens the folder again.
class FileSystemFolder final : public FolderReader {
public:
    explicit FileSystemFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool restart() override {
        std::error_code ec;
        at_ = std::filesystem::directory_iterator(
            folder_, std::filesystem::directory_options::skip_permission_denied, ec);
        first_ = true;
        return !ec;
    }

    std::expected<std::optional<std::filesystem::path>, std::error_code> next() override {
        const std::filesystem::directory_iterator end;
        if (at_ == end) return std::nullopt;
        // After a restart the iterator already stands on the first entry; stepping then would lose
        // it.
        if (!first_) {
            std::error_code ec;
            at_.increment(ec);
            if (ec) return std::unexpected(ec);
            if (at_ == end) return std::nullopt;
        }
        first_ = false;
        return at_->path();
    }

private:
    std::filesystem::path folder_;
    std::filesystem::directory_iterator at_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<FolderReader> folder_reader(const std::filesystem::path& folder) {
    return std::make_unique<FileSystemFolder>(folder);
}

std::vector<std::filesystem::path> playable_entries(FolderReader& reader) {
    std::set<std::filesystem::path> seen;
    std::vector<std::filesystem::path> kept;
    // Passes that fail after 5, 0, 2, 0, 0 and 0 new entries count 0, 1, 0, 1, 2, 3, so the sixth
    // is the last.
    for (int fruitless = 0; fruitless < fruitless_passes;) {
        // A folder that can no longer be opened keeps what earlier passes found.
        if (!reader.restart()) break;
        bool found_new = false;
        std::expected<std::optional<std::filesystem::path>, std::error_code> entry;
        while ((entry = reader.next()) && *entry) {
            // Entries the player does not open are remembered too, so finding one still counts as
            // progress.
            if (!seen.insert(**entry).second) continue;
            found_new = true;
            if (handles(**entry)) kept.push_back(std::move(**entry));
        }
        if (entry) break;  // the pass completed
        fruitless = found_new ? 0 : fruitless + 1;
    }
    // Names that compare equal, such as "a1" and "a01", stay in the order they were found.
    std::ranges::stable_sort(kept, [](const auto& a, const auto& b) {
        return natural_compare(file_name_text(a), file_name_text(b)) < 0;
    });
    return kept;
}

std::vector<std::filesystem::path> playable_entries(const std::filesystem::path& folder) {
    return playable_entries(*folder_reader(folder));
}

}  // namespace app
