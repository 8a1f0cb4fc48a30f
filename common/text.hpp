#pragma once
// UTF-8 text helpers shared by every subsystem: decoding scalar values, the Unicode White_Space
// property, trimming, splitting on white space, and lossy conversion of arbitrary bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// One decoded scalar value and the number of bytes it took. Invalid or truncated sequences decode
// as U+FFFD taking the bytes of the longest invalid prefix (at least one).
struct Decoded {
    char32_t value;
    std::size_t length;
    bool valid;
};
Decoded decode_utf8(std::string_view text, std::size_t at);

void append_utf8(std::string& out, char32_t value);

bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence by U+FFFD, as a lossy reader of bytes does.
std::string lossy_utf8(std::string_view bytes);

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Whether any character of the text is Unicode white space (malformed bytes are not).
bool has_white_space(std::string_view text);

// Splits on runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

// Number of scalar values (a malformed byte counts as one).
std::size_t count_scalars(std::string_view text);

// ASCII lower-casing; other characters stay as they are.
std::string ascii_lower(std::string_view text);

}  // namespace common
