/*
 * Cuts the payload before decoding it, and trims last, so that line breaks turned into spaces at
 * either end vanish too.
 */
#include "engine/track/midi/meta_name.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace track::midi {

std::optional<std::string> meta_name(std::string_view payload) {
    // Without a NUL, find gives npos and the whole payload stays.
    payload = payload.substr(0, payload.find('\0'));
    std::string text = common::lossy_utf8(payload);
    std::ranges::replace(text, '\n', ' ');
    std::ranges::replace(text, '\r', ' ');
    const std::string_view trimmed = common::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace track::midi
