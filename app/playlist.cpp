/*
 * Decides which files the player opens, how their names sort, and how a play order is shuffled. A
 * path is accepted by looking up its lower-cased extension in the supported list. Names are
 * compared by two cursors that move together and read runs of digits as whole numbers. Shuffling
 * draws from a 32-bit state that the caller owns and that moves on with each draw.
 */
#include "app/playlist.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "common/text.hpp"

namespace app {

std::optional<std::string> lower_extension(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    // A name like ".wav" counts as having no extension, while "song." has a bare dot and gives an
    // empty string.
    if (extension.empty()) return std::nullopt;
    std::string_view text(extension);
    text.remove_prefix(1);  // the dot
    if (!common::is_valid_utf8(text)) return std::nullopt;
    // Unicode lower-casing: besides ASCII, only the Kelvin sign (U+212A) becomes an ASCII letter.
    std::string folded;
    for (std::size_t i = 0; i < text.size();) {
        const common::Decoded d = common::decode_utf8(text, i);
        if (d.value == U'\u212A')
            folded.push_back('k');
        else
            folded.append(text.substr(i, d.length));
        i += d.length;
    }
    return common::ascii_lower(folded);
}

bool handles(const std::filesystem::path& path) {
    const std::optional<std::string> extension = lower_extension(path);
    return extension &&
           std::ranges::find(supported_extensions, *extension) != supported_extensions.end();
}

std::string file_name_text(const std::filesystem::path& path) {
    // Bytes that are not valid UTF-8 may be changed here, so the text is for showing and sorting,
    // not for finding the file again.
    return common::lossy_utf8(path.filename().string());
}

std::optional<char32_t> ScalarCursor::peek() const {
    if (at_ >= text_.size()) return std::nullopt;
    return common::decode_utf8(text_, at_).value;
}

void ScalarCursor::advance() {
    if (at_ < text_.size()) at_ += common::decode_utf8(text_, at_).length;
}

namespace {

bool is_digit(std::optional<char32_t> c) {
    return c && *c >= U'0' && *c <= U'9';
}

char32_t fold(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

}  // namespace

unsigned __int128 take_number(ScalarCursor& cursor) {
    constexpr unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    unsigned __int128 value = 0;
    for (std::optional<char32_t> c = cursor.peek(); is_digit(c); c = cursor.peek()) {
        const unsigned digit = static_cast<unsigned>(*c - U'0');
        // The test comes before the multiplication so that nothing overflows. If the maximum were
        // 255, 25 followed by 5 would give 255, but followed by 6 it would exceed (255 - 6) / 10 =
        // 24 and be held at the maximum. Once there, the value stays there, so two such numbers
        // compare equal.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
        cursor.advance();
    }
    return value;
}

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
    ScalarCursor left(a), right(b);
    for (;;) {
        const std::optional<char32_t> l = left.peek(), r = right.peek();
        if (!r) return l ? std::strong_ordering::greater : std::strong_ordering::equal;
        if (!l) return std::strong_ordering::less;
        // This puts "track2" before "track10". Leading zeros do not count, so "07" and "7" are
        // equal and the rest of the names decides.
        if (is_digit(l) && is_digit(r)) {
            const unsigned __int128 x = take_number(left), y = take_number(right);
            if (x != y) return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
            // take_number has already moved both cursors past their digits.
            continue;
        }
        // Letters compare without case first, and case settles a tie at once, not at the end of
        // the name: "Ab" comes before "aa".
        const auto order = std::pair(fold(*l), *l) <=> std::pair(fold(*r), *r);
        if (order != 0) return order;
        left.advance();
        right.advance();
    }
}

// Zero maps to zero, so a state must start at another value; 1 gives 270369.
std::uint32_t xorshift32(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

void shuffle_order(std::vector<std::size_t>& order, std::uint32_t& state) {
    // For 4 entries i takes 3, 2 and 1, one draw each; lists of none or one draw nothing and leave
    // the state alone.
    for (std::size_t i = order.size(); i-- > 1;) {
        state = xorshift32(state);
        // Unsigned 32-bit arithmetic; a playlist never reaches 2^32 entries, but stay defined.
        const std::uint64_t bound = static_cast<std::uint64_t>(i) + 1;
        // j lies in 0..i, so an entry may stay in place. With a state of 270369 and i = 3, j is
        // 270369 % 4 = 1.
        const std::size_t j =
            bound > std::numeric_limits<std::uint32_t>::max()
                ? static_cast<std::size_t>(state)
                : static_cast<std::size_t>(state % static_cast<std::uint32_t>(bound));
        std::swap(order[i], order[j]);
    }
}

std::uint32_t shuffle_seed() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return 1;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Below 10^9, so it fits in 32 bits.
    const auto sub_second = static_cast<std::uint32_t>(nanos % 1'000'000'000);
    return sub_second == 0 ? 1 : sub_second;
}

}  // namespace app
