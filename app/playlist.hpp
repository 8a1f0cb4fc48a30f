#pragma once
// The pure parts of the playlist: which files the player takes, the natural order folder contents
// are sorted in (track2 before track10), and the shuffled play order.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The extensions the player opens, in the order the open dialog lists them.
inline const std::vector<std::string> supported_extensions{"track", "mp3", "wav", "ogg",
                                                           "flac",  "mid", "midi"};

// The lower-cased extension of a path; none when it has none or it is not valid UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& path);

// Whether the path's extension is one the player opens.
bool handles(const std::filesystem::path& path);

// The final component of a path as (lossy) UTF-8 text; empty when there is none.
std::string file_name_text(const std::filesystem::path& path);

// Walks UTF-8 text one Unicode scalar value at a time.
class ScalarCursor {
public:
    explicit ScalarCursor(std::string_view text) : text_(text) {}
    // The character at the cursor; none at the end.
    std::optional<char32_t> peek() const;
    void advance();

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Reads the run of ASCII digits at the cursor as a number, saturating at 2^128 - 1, and leaves
// the cursor after it. 0 and nothing consumed when the cursor is not on a digit.
unsigned __int128 take_number(ScalarCursor& cursor);

// Natural order: digit runs compare as numbers (leading zeros ignored), other characters by their
// ASCII-folded form first and then by themselves, so "Abc" < "abc" < "abd".
std::strong_ordering natural_compare(std::string_view a, std::string_view b);

// One step of the xorshift32 generator.
std::uint32_t xorshift32(std::uint32_t state);

// Fisher-Yates from the back, drawing from `state` (advanced in place).
void shuffle_order(std::vector<std::size_t>& order, std::uint32_t& state);

// The shuffle generator's seed: the sub-second nanoseconds of the system clock, never 0.
std::uint32_t shuffle_seed();

}  // namespace app
