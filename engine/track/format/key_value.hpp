#pragma once
// The "<key> <value>" split shared by snapshot and reverb preset lines.

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/text.hpp"

namespace track::format {

// The text before the first white-space character and the rest after that one character (not
// trimmed); none when the line holds no white space.
struct KeyValue {
    std::string_view key;
    std::string_view rest;
};

inline std::optional<KeyValue> split_key_value(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const auto d = common::decode_utf8(line, i);
        if (d.valid && common::is_white_space(d.value))
            return KeyValue{line.substr(0, i), line.substr(i + d.length)};
        i += d.length;
    }
    return std::nullopt;
}

}  // namespace track::format
