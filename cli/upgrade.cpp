/*
 * Reads a document, upgrades the parsed copy in memory and prints the result, with messages going
 * through print_error().
 */
#include "engine/track/upgrade/upgrade.hpp"

#include "cli/commands.hpp"
#include "engine/track/graph/read_source.hpp"
#include "engine/track/multisong/track_sections.hpp"

namespace cli {

int upgrade(const std::filesystem::path& file) {
    const auto text = track::read_source(file);
    if (!text) {
        print_error(text.error().message());
        return exit_failed;
    }
    auto document = track::multisong::TrackDocument::parse_with(*text, false);
    if (!document) {
        print_error(document.error().message());
        return exit_failed;
    }
    const auto changed = track::upgrade::upgrade_pre_0_20(*document, file.stem().native());
    if (!changed) {
        print_error(changed.error().message());
        return exit_failed;
    }
    // Two questions in one value: the test above asks whether the upgrade failed, this one whether
    // it altered anything. Unaltered text is printed as it was read, without a pass through
    // serialize().
    if (!*changed) {
        print_out(*text);
        print_error("nothing to upgrade");
        return exit_ok;
    }
    print_out(document->serialize());
    return exit_ok;
}

}  // namespace cli
