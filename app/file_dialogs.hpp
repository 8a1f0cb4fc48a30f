#pragma once
// The open dialogs as the window uses them. The system's pickers implement this in the program;
// tests give their own answers.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Several files through one filter named "audio" of the supported extensions; none when the
    // user cancelled; the error text when no dialog could be opened.
    virtual std::expected<std::optional<std::vector<std::filesystem::path>>, std::string>
    pick_files() = 0;
    // One folder; none when cancelled.
    virtual std::expected<std::optional<std::filesystem::path>, std::string> pick_folder() = 0;
};

// The system's native pickers.
class NativeFileDialogs final : public FileDialogs {
public:
    std::expected<std::optional<std::vector<std::filesystem::path>>, std::string> pick_files()
        override;
    std::expected<std::optional<std::filesystem::path>, std::string> pick_folder() override;
};

}  // namespace app
