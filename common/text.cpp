/*
 * Reads UTF-8 held in byte strings, one scalar value at a time. The forward loops step by the
 * length decode_utf8 reports, which is at least 1, so they end on malformed input too. Trimming at
 * the end instead probes backwards from the last byte. The trimming and splitting functions return
 * views into the caller's bytes, so those bytes must outlive the results.
 */
#include "common/text.hpp"

namespace common {

// `at` must be less than text.size(), as the lead byte is read without a check. Each continuation
// byte adds six bits: for E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t need = 0;
    char32_t value = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // Starting at C2 leaves out C0 and C1, which could only spell values below 0x80 in two bytes
    // instead of one.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        // After E0, a second byte below A0 would give a value under 0x800, which belongs in two
        // bytes.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        // After F0, a second byte below 90 would give a value that fits in three bytes; after F4,
        // one above 8F would pass 0x10FFFF, the last code point.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {U'\uFFFD', 1, false};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (at + i >= text.size()) return {U'\uFFFD', i, false};
        const unsigned char b = byte(at + i);
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        // The byte that does not fit is left out of the length, so the caller decodes it afresh:
        // E2 41 gives U+FFFD of length 1, and then 'A'.
        if (b < min || b > max) return {U'\uFFFD', i, false};
        value = (value << 6) | (b & 0x3F);
    }
    return {value, need + 1, true};
}

// The lead byte takes the top bits and each following byte six more: 0xE9 becomes C3 (0xC0 | 3)
// and A9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_utf8(bytes, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // A starting size, not a bound: U+FFFD takes three bytes, so a lone FF grows from one byte to
    // three.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_utf8(bytes, i);
        if (d.valid)
            out.append(bytes.substr(i, d.length));
        else
            append_utf8(out, U'\uFFFD');
        i += d.length;
    }
    return out;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Length of the white-space character that ends at byte `end`, or 0 when none does.
std::size_t white_space_ending_at(std::string_view text, std::size_t end) {
    // Three bytes are enough, because the highest white-space character, 0x3000, is encoded in
    // three.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        const Decoded d = decode_utf8(text, end - len);
        // The decoded length must reach `end` exactly. With 'a' followed by a stray 80, the probe
        // of two bytes decodes 'a' with length 1, which says nothing about the last byte.
        if (d.valid && d.length == len) return is_white_space(d.value) ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded d = decode_utf8(text, i);
        if (!d.valid || !is_white_space(d.value)) break;
        i += d.length;
    }
    return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t len = white_space_ending_at(text, end);
        if (len == 0) break;
        end -= len;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

bool has_white_space(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode_utf8(text, at);
        if (decoded.valid && is_white_space(decoded.value)) return true;
        at += decoded.length;
    }
    return false;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    // npos means that no piece is open. In " ab c" a piece opens at 1 and is pushed at 3 with
    // length 2; 'c' is still open when the loop ends and is pushed after it.
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_utf8(text, i);
        const bool space = d.valid && is_white_space(d.value);
        if (space && start != std::string_view::npos) {
            pieces.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = i;
        }
        i += d.length;
    }
    if (start != std::string_view::npos) pieces.push_back(text.substr(start));
    return pieces;
}

std::size_t count_scalars(std::string_view text) {
    std::size_t n = 0;
    // The length of a malformed prefix is skipped as one step, so a text cut off after E2 82
    // counts 1 for both bytes.
    for (std::size_t i = 0; i < text.size(); i += decode_utf8(text, i).length) ++n;
    return n;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace common
