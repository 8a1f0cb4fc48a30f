#include <gtest/gtest.h>

#include <cstdlib>

#include "app/file_dialogs.hpp"
#include "platform/gui/file_dialog.hpp"

namespace app {
namespace {

// Without a display GTK cannot start: the pickers say so instead of opening anything.
TEST(NativeFileDialogs, ReportThatNoDialogCanOpenWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("GSETTINGS_BACKEND", "memory", 0);
    NativeFileDialogs dialogs;
    const auto files = dialogs.pick_files();
    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error(), platform::gui::no_dialog_message);
    const auto folder = dialogs.pick_folder();
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), platform::gui::no_dialog_message);
}

}  // namespace
}  // namespace app
