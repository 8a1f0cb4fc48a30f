/*
 * Cuts one line into directive texts, and one directive text into its name and arguments, as views
 * into the caller's string, which must outlive them.
 */
#include "engine/track/format/directives.hpp"

#include "common/text.hpp"

namespace track::format {

namespace {
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
}  // namespace

std::vector<std::string_view> split_directives(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = std::string_view::npos;
    const auto finish = [&](std::size_t end) {
        // Still npos before the first directive, which is how leading text gets dropped.
        if (start == std::string_view::npos) return;
        const auto text = common::trim(line.substr(start, end - start));
        if (!text.empty()) out.push_back(text);
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        // An "@" before anything but a letter is ordinary text: "@a 1 @2 @b" gives "a 1 @2" and
        // "b".
        if (line[i] == '@' && i + 1 < line.size() && is_ascii_letter(line[i + 1])) {
            finish(i);
            start = i + 1;
        }
    }
    finish(line.size());
    return out;
}

DirectiveParts split_head(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = common::decode_utf8(text, i);
        if (d.valid && common::is_white_space(d.value)) break;
        i += d.length;
    }
    return {text.substr(0, i), common::trim(text.substr(i))};
}

}  // namespace track::format
