#include "filekeep/merge.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "common/text.hpp"
#include "filekeep/line_diff.hpp"

namespace filekeep {

namespace {

// One side's change of base: base lines [begin, end) become `lines`.
struct Change {
    std::size_t begin, end;
    std::vector<std::string_view> lines;

    friend bool operator==(const Change&, const Change&) = default;
    // Base order; an insertion comes before a replacement that starts at the same line.
    friend bool operator<(const Change& a, const Change& b) {
        return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
    }
};

std::vector<Change> changes(const std::vector<std::string_view>& base,
                            const std::vector<std::string_view>& side) {
    std::vector<Change> out;
    for (const Hunk& h : diff_lines(base, side))
        out.push_back(
            {h.old_begin, h.old_end,
             std::vector<std::string_view>(side.begin() + h.new_begin, side.begin() + h.new_end)});
    return out;
}

// Whether two changes from different sides touch the same part of base: replaced ranges that
// overlap, an insertion strictly inside a replaced range, or two insertions at one place.
// Changes that only meet at a boundary do not interfere.
bool interfere(const Change& a, const Change& b) {
    const bool a_inserts = a.begin == a.end, b_inserts = b.begin == b.end;
    if (a_inserts && b_inserts) return a.begin == b.begin;
    if (a_inserts) return b.begin < a.begin && a.begin < b.end;
    if (b_inserts) return a.begin < b.begin && b.begin < a.end;
    return a.begin < b.end && b.begin < a.end;
}

}  // namespace

std::optional<std::string> merge_text(std::string_view base, std::string_view ours,
                                      std::string_view theirs) {
    if (!common::is_valid_utf8(base) || !common::is_valid_utf8(ours) ||
        !common::is_valid_utf8(theirs))
        return std::nullopt;
    const std::vector<std::string_view> base_lines = split_lines(base);
    const std::vector<Change> left = changes(base_lines, split_lines(ours));
    const std::vector<Change> right = changes(base_lines, split_lines(theirs));

    std::string merged;
    merged.reserve(std::max({base.size(), ours.size(), theirs.size()}));
    std::size_t copied = 0;  // base lines before this one are in `merged` or replaced
    const auto apply = [&](const Change& c) {
        for (; copied < c.begin; ++copied) merged.append(base_lines[copied]);
        for (const std::string_view line : c.lines) merged.append(line);
        copied = c.end;
    };

    // Walks both change lists in base order. Within one side changes are separated by unchanged
    // lines, so a change that interferes with nothing at the head of the other list interferes
    // with nothing after it either.
    std::size_t i = 0, j = 0;
    while (i < left.size() || j < right.size()) {
        if (i < left.size() && j < right.size()) {
            const Change& a = left[i];
            const Change& b = right[j];
            if (interfere(a, b)) {
                if (!(a == b)) return std::nullopt;
                apply(a);
                ++i, ++j;
            } else if (a < b) {
                apply(a);
                ++i;
            } else {
                apply(b);
                ++j;
            }
        } else if (i < left.size()) {
            apply(left[i++]);
        } else {
            apply(right[j++]);
        }
    }
    for (; copied < base_lines.size(); ++copied) merged.append(base_lines[copied]);
    return merged;
}

}  // namespace filekeep
