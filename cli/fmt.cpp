#include "cli/commands.hpp"
#include "engine/track/graph/read_source.hpp"
#include "engine/track/multisong/track_sections.hpp"

namespace cli {

int fmt(const std::filesystem::path& file) {
    const auto text = track::read_source(file);
    if (!text) {
        print_error(text.error().message());
        return exit_failed;
    }
    const auto document = track::multisong::TrackDocument::parse_with(*text, false);
    if (!document) {
        print_error(document.error().message());
        return exit_failed;
    }
    print_out(document->serialize());
    return exit_ok;
}

}  // namespace cli
