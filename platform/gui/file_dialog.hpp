#pragma once
// The system's native file pickers (GTK's GtkFileChooserNative). Both are modal: they return when
// the user has closed them. GTK starts on first use; where it cannot start (no display) every
// call reports that no dialog can be opened.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace platform::gui {

// What the user chose: none when the dialog was cancelled or closed.
using PickedFiles = std::optional<std::vector<std::filesystem::path>>;
using PickedFolder = std::optional<std::filesystem::path>;

// Several existing files, offered through one filter named `filter_name` matching the given
// extensions in any letter case.
std::expected<PickedFiles, common::TextError> pick_files(
    const std::string& title, const std::string& filter_name,
    const std::vector<std::string>& extensions);

std::expected<PickedFolder, common::TextError> pick_folder(const std::string& title);

// The message given when no dialog can be opened.
inline constexpr const char* no_dialog_message = "cannot open a file dialog: GTK could not start";

}  // namespace platform::gui
