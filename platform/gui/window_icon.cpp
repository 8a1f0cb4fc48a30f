/*
 * Turns SVG text into pixels with a gdk-pixbuf loader and lends them to an SDL surface just long
 * enough for the window to take its icon.
 */
#include "platform/gui/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace platform::gui {
namespace {

constexpr int icon_pixels = 64;

struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

}  // namespace

std::expected<void, common::TextError> set_window_icon(SDL_Window* window, std::string_view svg) {
    std::unique_ptr<GdkPixbufLoader, GObjectDeleter> loader(
        gdk_pixbuf_loader_new_with_type("svg", nullptr));
    if (!loader) return std::unexpected(common::TextError("no SVG loader for the window icon"));
    gdk_pixbuf_loader_set_size(loader.get(), icon_pixels, icon_pixels);
    const bool written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
    // Closing finishes the decoding, so the pixbuf is fetched only after it. It runs even when the
    // write failed, because a loader must be closed before its last reference goes.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    // The surface below reads four bytes per pixel, so an image without alpha is refused.
    if (!written || !closed || pixbuf == nullptr || !gdk_pixbuf_get_has_alpha(pixbuf) ||
        gdk_pixbuf_get_n_channels(pixbuf) != 4)
        return std::unexpected(common::TextError("could not draw the window icon"));
    // The surface borrows the loader's pixels, and the loader outlives it. Rows may be padded,
    // hence the explicit rowstride.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        gdk_pixbuf_get_pixels(pixbuf), gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
        32, gdk_pixbuf_get_rowstride(pixbuf), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return std::unexpected(common::TextError("could not draw the window icon"));
    SDL_SetWindowIcon(window, surface);  // SDL copies the pixels
    SDL_FreeSurface(surface);
    return {};
}

}  // namespace platform::gui
