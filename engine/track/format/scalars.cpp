/*
 * Turns single text tokens into numbers, booleans and ratios. The lower layer, read_number and
 * read_whole, returns an empty optional on bad input and knows nothing of messages. The parse
 * functions wrap it and add the line number and the name of the value to the error.
 * parse_next_float also takes one token from the caller's stream, which stays advanced even when
 * that token turns out to be invalid.
 */
#include "engine/track/format/scalars.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace track::format {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// digits [. digits] [(e|E) [sign] digits], with at least one mantissa digit.
bool is_decimal_literal(std::string_view s) {
    // Digits on both sides of the point count towards the mantissa, so "5." and ".5" pass while
    // "." and "e3" do not.
    std::size_t i = 0, mantissa_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
        // An exponent mark must be followed by a digit: "1e" and "1e+" are refused here.
        if (exponent_digits == 0) return false;
    }
    // Trailing text makes the whole token invalid, as in "1.5x".
    return i == s.size();
}

// Whether the literal's exponent is negative (its magnitude then underflows rather than overflows).
bool has_negative_exponent(std::string_view s) {
    const auto e = s.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
}

template <class T>
std::optional<T> read_whole(std::string_view token) {
    // std::from_chars takes no leading plus, so one is dropped first. A second one, as in "++5",
    // then fails the digit check.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    for (char c : token)
        if (!is_digit(c)) return std::nullopt;
    T value{};
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // With nothing but digits left, the failure to expect here is overflow: "4294967296" does not
    // fit 32 bits and gives no value.
    if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> read_number(std::string_view token) {
    bool negative = false;
    std::string_view body = token;
    // The sign is taken off before the body is examined, so it works the same for words and
    // digits, and a second sign is refused by the literal check.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    float value = 0.0f;
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
        value = std::numeric_limits<float>::infinity();
    } else if (equals_ignoring_ascii_case(body, "nan")) {
        value = std::numeric_limits<float>::quiet_NaN();
    } else if (is_decimal_literal(body)) {
        // The literal check has to come first, because std::from_chars would stop at the first
        // unusable character and accept the part before it.
        const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                               std::chars_format::general);
        // std::from_chars leaves the value unmodified when the result is out of range, so one is
        // chosen here: "1e-60" becomes 0 and "1e60" becomes infinity.
        if (ec == std::errc::result_out_of_range) {
            value = has_negative_exponent(body) ? 0.0f : std::numeric_limits<float>::infinity();
        } else if (ec != std::errc() || ptr != body.data() + body.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Negating last also covers the special cases: "-inf" gives negative infinity and "-1e-60"
    // gives negative zero.
    return negative ? -value : value;
}

std::optional<std::uint32_t> read_whole_u32(std::string_view token) {
    return read_whole<std::uint32_t>(token);
}

std::optional<std::size_t> read_whole_usize(std::string_view token) {
    return read_whole<std::size_t>(token);
}

std::expected<float, ParseError> parse_float(std::string_view token, std::size_t line,
                                             std::string_view what) {
    if (auto value = read_number(token)) return *value;
    return std::unexpected(err(line, fmt::format("invalid number for {}: '{}'", what, token)));
}

std::expected<float, ParseError> parse_next_float(Tokens& tokens, std::size_t line,
                                                  std::string_view what) {
    const auto token = tokens.next();
    if (!token) return std::unexpected(err(line, fmt::format("{} needs a value", what)));
    return parse_float(*token, line, what);
}

std::expected<bool, ParseError> parse_bool(std::string_view token, std::size_t line,
                                           std::string_view what) {
    // Spellings are matched exactly, in lower case. An empty token counts as false, not as an
    // error.
    if (token == "1" || token == "on" || token == "yes" || token == "true") return true;
    if (token == "0" || token == "no" || token == "off" || token == "false" || token.empty())
        return false;
    return std::unexpected(err(line, fmt::format("invalid bool for {}: '{}'", what, token)));
}

std::expected<std::uint32_t, ParseError> parse_positive(std::string_view token, std::size_t line,
                                                        std::string_view what) {
    const auto value = read_whole_u32(token);
    // Zero parses as a whole number but shares the error for malformed text.
    if (value && *value > 0) return *value;
    return std::unexpected(
        err(line, fmt::format("invalid positive integer for {}: '{}'", what, token)));
}

std::expected<float, ParseError> parse_ratio(std::string_view token, std::size_t line) {
    // The split is at the first slash: "3/4" gives 0.75, while "1/2/3" leaves "2/3" as the
    // denominator, which is no number. Spaces are not trimmed, so "1 / 2" fails too.
    const auto slash = token.find('/');
    if (slash == std::string_view::npos) return parse_float(token, line, "ratio");
    const auto numerator = parse_float(token.substr(0, slash), line, "ratio numerator");
    if (!numerator) return numerator;
    const auto denominator = parse_float(token.substr(slash + 1), line, "ratio denominator");
    if (!denominator) return denominator;
    // This comparison also catches "-0", since negative zero equals zero.
    if (*denominator == 0.0f) return std::unexpected(err(line, "ratio has zero denominator"));
    return *numerator / *denominator;
}

}  // namespace track::format
