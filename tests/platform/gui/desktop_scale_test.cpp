// The desktop's scale from GDK_SCALE and Xft.dpi.

#include "platform/gui/desktop_scale.hpp"

#include <gtest/gtest.h>

namespace platform::gui {
namespace {

TEST(DesktopScale, GdkScaleFirstThenXftDpi) {
    using std::nullopt;
    struct Case {
        std::optional<std::string_view> gdk, dpi;
        float scale;
    };
    const Case cases[] = {
        {nullopt, nullopt, 1},
        {"2", nullopt, 2},
        {"2", "96", 2},  // GDK_SCALE wins
        {"3", "192", 3},
        {"1", "192", 1},
        {"2.7", nullopt, 2},  // whole numbers only, as GTK reads it
        {nullopt, "192", 2},
        {nullopt, "144", 1.5f},
        {nullopt, " 120\n", 1.25f},
        {nullopt, "96", 1},
        {nullopt, "72", 1},  // never below 1
        {"0", "192", 2},     // unreadable or below 1: as if absent
        {"two", "192", 2},
        {"", nullopt, 1},
        {nullopt, "lots", 1},
        {"16", nullopt, 4},  // at most 4
        {nullopt, "960", 4},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(desktop_scale(c.gdk, c.dpi), c.scale)
            << (c.gdk ? *c.gdk : "-") << " / " << (c.dpi ? *c.dpi : "-");
}

}  // namespace
}  // namespace platform::gui
