/*
 * Works out the interface scale from two desktop settings, of which GDK_SCALE takes precedence
 * over the X server's Xft.dpi. The overload without arguments gathers both texts and passes them
 * to the one that decides, which touches neither the environment nor the display. A missing or
 * unusable setting falls through to the next, and finally to 1.
 */
#include "platform/gui/desktop_scale.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

namespace platform::gui {
namespace {

constexpr float largest = 4.0f;

// Accepts a positive number with blanks around it; the whole remaining text must parse, so "1.5x"
// gives none.
std::optional<double> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
    return value;
}

// Xft.dpi from the resources the desktop set on the X server (xrdb), when there is a display.
std::optional<std::string> xft_dpi_resource() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return std::nullopt;
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(name), XCloseDisplay);
    if (!display) return std::nullopt;
    // The string belongs to the display connection, so it is not freed here and must be used
    // before the display closes.
    const char* resources = XResourceManagerString(display.get());
    if (resources == nullptr) return std::nullopt;
    XrmInitialize();
    std::unique_ptr<_XrmHashBucketRec, void (*)(XrmDatabase)> database(
        XrmGetStringDatabase(resources), XrmDestroyDatabase);
    if (!database) return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    if (!XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
        value.addr == nullptr)
        return std::nullopt;
    // The size counts the terminating null, which is dropped. The text is copied because the
    // database that holds it is destroyed on return.
    return std::string(value.addr, value.size > 0 ? value.size - 1 : 0);
}

}  // namespace

float desktop_scale(std::optional<std::string_view> gdk_scale,
                    std::optional<std::string_view> xft_dpi) {
    // "2.7" gives 2 and "8" is capped at 4, while "0.5" is ignored and leaves the choice to the
    // DPI.
    if (gdk_scale) {
        // GTK takes only whole numbers here.
        if (const std::optional<double> scale = number(*gdk_scale); scale && *scale >= 1)
            return std::min(static_cast<float>(static_cast<int>(*scale)), largest);
    }
    if (xft_dpi) {
        // 96 DPI is scale 1, so 144 gives 1.5; lower values never shrink the interface.
        if (const std::optional<double> dpi = number(*xft_dpi); dpi && *dpi >= 96)
            return std::min(static_cast<float>(*dpi / 96.0), largest);
    }
    return 1.0f;
}

float desktop_scale() {
    std::optional<std::string_view> gdk;
    if (const char* value = std::getenv("GDK_SCALE"); value != nullptr) gdk = value;
    // Must stay a named local, because the view passed on below points into it.
    const std::optional<std::string> dpi = xft_dpi_resource();
    return desktop_scale(gdk, dpi ? std::optional<std::string_view>(*dpi) : std::nullopt);
}

}  // namespace platform::gui
