#pragma once
// A minimal line diff (Myers' algorithm in linear space) expressed as hunks: the ranges of the old
// lines that were replaced and the new lines that replaced them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace filekeep {

// Splits after every '\n'; a last line without one is a line of its own, so that a missing final
// newline is a difference like any other. The empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

struct Hunk {
    // Old lines [old_begin, old_end) become new lines [new_begin, new_end); an empty old range is
    // an insertion before line old_begin.
    std::size_t old_begin, old_end;
    std::size_t new_begin, new_end;
};

// The changes from `old_lines` to `new_lines`, in order; hunks never touch each other (at least
// one unchanged line lies between two hunks).
std::vector<Hunk> diff_lines(const std::vector<std::string_view>& old_lines,
                             const std::vector<std::string_view>& new_lines);

}  // namespace filekeep
