/*
 * Passes the window's requests to the system pickers and reduces a failure to its message text. A
 * cancelled dialog is no error: it comes back as a success holding no value.
 */
#include "app/file_dialogs.hpp"

#include "app/playlist.hpp"
#include "platform/gui/file_dialog.hpp"

namespace app {

std::expected<std::optional<std::vector<std::filesystem::path>>, std::string>
NativeFileDialogs::pick_files() {
    auto picked = platform::gui::pick_files("Open", "audio", supported_extensions);
    if (!picked) return std::unexpected(picked.error().message());
    return *picked;
}

std::expected<std::optional<std::filesystem::path>, std::string> NativeFileDialogs::pick_folder() {
    auto picked = platform::gui::pick_folder("Open folder");
    if (!picked) return std::unexpected(picked.error().message());
    return *picked;
}

}  // namespace app
