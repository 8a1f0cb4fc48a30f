/*
 * Compares two texts line by line and reports the differing stretches as hunks. diff_lines() turns
 * lines into integers, sets aside those found on one side only, and lets Differ mark deletions and
 * insertions among the rest. Differ splits the problem at a point on a shortest path until one
 * side of a range is empty. The marks are then mapped back to the original positions and gathered
 * into hunks in one walk over both sides.
 */
#include "filekeep/line_diff.hpp"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

namespace filekeep {

// Each line keeps its newline, so "a\nb" gives "a\n" and "b", and a last line without one differs
// from the same line with one. Empty text has no lines. The views point into `text`, which must
// outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

namespace {

using Index = std::ptrdiff_t;

// Finds which old lines are deleted and which new lines are inserted by a shortest edit script.
// The lines are compared as small integers; ranges are processed from an explicit stack so that
// long inputs cannot exhaust the call stack.
class Differ {
public:
    Differ(std::vector<int> a, std::vector<int> b)
        : a_(std::move(a)), b_(std::move(b)), deleted_(a_.size()), inserted_(b_.size()) {}

    void run() {
        struct Range {
            Index a0, a1, b0, b1;
        };
        std::vector<Range> pending{{0, size(a_), 0, size(b_)}};
        while (!pending.empty()) {
            Range r = pending.back();
            pending.pop_back();
            while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a0] == b_[r.b0]) ++r.a0, ++r.b0;
            while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a1 - 1] == b_[r.b1 - 1]) --r.a1, --r.b1;
            // With one side used up, whatever is left on the other is purely deleted or purely
            // inserted.
            if (r.a0 == r.a1 || r.b0 == r.b1) {
                mark_all(r.a0, r.a1, r.b0, r.b1);
                continue;
            }
            const auto split = bisect(r.a0, r.a1 - r.a0, r.b0, r.b1 - r.b0);
            // A split at either corner would push the same range again and never end, so such a
            // range is marked as replaced whole.
            const bool progress = split && !(split->first == 0 && split->second == 0) &&
                                  !(split->first == r.a1 - r.a0 && split->second == r.b1 - r.b0);
            if (!progress) {
                mark_all(r.a0, r.a1, r.b0, r.b1);
                continue;
            }
            const Index x = r.a0 + split->first, y = r.b0 + split->second;
            pending.push_back({x, r.a1, y, r.b1});
            pending.push_back({r.a0, x, r.b0, y});
        }
    }

    const std::vector<bool>& deleted() const { return deleted_; }
    const std::vector<bool>& inserted() const { return inserted_; }

private:
    static Index size(const std::vector<int>& v) { return static_cast<Index>(v.size()); }

    void mark_all(Index a0, Index a1, Index b0, Index b1) {
        for (Index i = a0; i < a1; ++i) deleted_[i] = true;
        for (Index j = b0; j < b1; ++j) inserted_[j] = true;
    }

    // The point where a shortest path through the edit graph of a[a0, a0+n) and b[b0, b0+m)
    // crosses its middle diagonal band, searching from both ends at once (Myers' middle snake).
    std::optional<std::pair<Index, Index>> bisect(Index a0, Index n, Index b0, Index m) const {
        const auto A = [&](Index i) { return a_[a0 + i]; };
        const auto B = [&](Index j) { return b_[b0 + j]; };
        // Each search covers at most half of the longest possible script, n + m edits, rounded up.
        const Index max_d = (n + m + 1) / 2;
        const Index offset = max_d;
        const Index length = 2 * max_d + 2;
        // v1[offset + k] is the furthest x reached on diagonal k = x - y, and v2 is the same
        // counted from the ends of both ranges; -1 means not reached. The 0 seeded at offset + 1
        // makes the first step, d = 0, start at x = 0.
        std::vector<Index> v1(length, -1), v2(length, -1);
        v1[offset + 1] = 0;
        v2[offset + 1] = 0;
        const Index delta = n - m;
        // A script's length has the same parity as n - m. When that is odd, the two searches first
        // meet during a forward step, otherwise during a backward one, so only one of the loops
        // tests for it.
        const bool front = delta % 2 != 0;
        Index k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (Index d = 0; d < max_d; ++d) {
            for (Index k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const Index k1_offset = offset + k1;
                // Step down (an insertion) from diagonal k + 1 or right (a deletion) from k - 1,
                // whichever gets further; at the outermost diagonals only one neighbour exists.
                Index x1 = (k1 == -d || (k1 != d && v1[k1_offset - 1] < v1[k1_offset + 1]))
                               ? v1[k1_offset + 1]
                               : v1[k1_offset - 1] + 1;
                Index y1 = x1 - k1;
                while (x1 < n && y1 < m && A(x1) == B(y1)) ++x1, ++y1;
                v1[k1_offset] = x1;
                // A path past the right or bottom edge cannot come back, so later rounds leave out
                // the diagonals on that side.
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // Backward diagonal k2 is forward diagonal delta - k2, so the two searches
                    // share a diagonal at this index, and they have met once x1 reaches n - x2.
                    const Index k2_offset = offset + delta - k1;
                    if (k2_offset >= 0 && k2_offset < length && v2[k2_offset] != -1 &&
                        x1 >= n - v2[k2_offset])
                        return std::pair{x1, y1};
                }
            }
            for (Index k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const Index k2_offset = offset + k2;
                Index x2 = (k2 == -d || (k2 != d && v2[k2_offset - 1] < v2[k2_offset + 1]))
                               ? v2[k2_offset + 1]
                               : v2[k2_offset - 1] + 1;
                Index y2 = x2 - k2;
                while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) ++x2, ++y2;
                v2[k2_offset] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const Index k1_offset = offset + delta - k2;
                    if (k1_offset >= 0 && k1_offset < length && v1[k1_offset] != -1) {
                        const Index x1 = v1[k1_offset];
                        // This is x1 - k1, since k1_offset is offset + k1.
                        const Index y1 = offset + x1 - k1_offset;
                        if (x1 >= n - x2) return std::pair{x1, y1};
                    }
                }
            }
        }
        // The searches never met: a single line against a different one gives max_d 1, and the
        // only round, d = 0, moves neither end. run() then marks the whole range.
        return std::nullopt;
    }

    // Declared before the mark vectors, because the constructor sizes those from a_ and b_ after
    // the arguments have been moved in.
    std::vector<int> a_, b_;
    std::vector<bool> deleted_, inserted_;
};

}  // namespace

std::vector<Hunk> diff_lines(const std::vector<std::string_view>& old_lines,
                             const std::vector<std::string_view>& new_lines) {
    // One table serves both sides, so equal ids mean equal lines; a repeated line gets the id it
    // was first given.
    std::unordered_map<std::string_view, int> ids;
    const auto intern = [&](const std::vector<std::string_view>& lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (const std::string_view line : lines)
            out.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
        return out;
    };
    const std::vector<int> a = intern(old_lines);
    const std::vector<int> b = intern(new_lines);

    // A line with no equal on the other side can never be unchanged: mark it at once and leave it
    // out of the search, which keeps texts that were rewritten wholesale cheap to compare.
    std::vector<char> in_a(ids.size()), in_b(ids.size());
    for (const int id : a) in_a[id] = 1;
    for (const int id : b) in_b[id] = 1;
    std::vector<bool> del(a.size()), ins(b.size());
    std::vector<std::size_t> a_index, b_index;  // positions of the lines that are searched
    std::vector<int> a_kept, b_kept;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (in_b[a[i]]) {
            a_index.push_back(i);
            a_kept.push_back(a[i]);
        } else {
            del[i] = true;
        }
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (in_a[b[j]]) {
            b_index.push_back(j);
            b_kept.push_back(b[j]);
        } else {
            ins[j] = true;
        }
    }
    Differ differ(std::move(a_kept), std::move(b_kept));
    differ.run();
    // Differ's positions count only the kept lines; a_index and b_index lead back to the full
    // lists.
    for (std::size_t k = 0; k < a_index.size(); ++k)
        if (differ.deleted()[k]) del[a_index[k]] = true;
    for (std::size_t k = 0; k < b_index.size(); ++k)
        if (differ.inserted()[k]) ins[b_index[k]] = true;

    std::vector<Hunk> hunks;
    std::size_t i = 0, j = 0;
    const std::size_t n = old_lines.size(), m = new_lines.size();
    while (i < n || j < m) {
        // Unmarked lines pair up in order on both sides, so both positions advance together.
        if (i < n && j < m && !del[i] && !ins[j]) {
            ++i, ++j;
            continue;
        }
        // Ranges are half-open, and neighbouring deletions and insertions share a hunk. For 1 2
        // against 2 1 the hunks are old [0, 1) with new [0, 0), then old [2, 2) with new [1, 2).
        Hunk h{i, i, j, j};
        while (i < n && del[i]) ++i;
        while (j < m && ins[j]) ++j;
        if (i == h.old_begin && j == h.new_begin) break;  // unpaired lines cannot occur
        h.old_end = i;
        h.new_end = j;
        hunks.push_back(h);
    }
    return hunks;
}

}  // namespace filekeep
