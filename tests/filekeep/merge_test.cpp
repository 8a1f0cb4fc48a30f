/*
 * Pins down the three-way text merge and the line diff. A table of small texts says which pairs of
 * edits combine and which conflict, and each case runs with the two sides in both orders. The diff
 * is held against an independent computation: for random texts, its hunks must rebuild the new
 * lines and leave as many lines unchanged as a plain longest-common-subsequence table finds. Long
 * inputs with a known number of changes then check the hunk count at a size that table is not used
 * for.
 */
#include "filekeep/merge.hpp"

#include <gtest/gtest.h>

#include <random>

#include "filekeep/line_diff.hpp"

namespace {

using filekeep::merge_text;

// An empty optional is a conflict and differs from a merge whose result is an empty string, as
// when one side deletes everything.
constexpr std::nullopt_t conflict = std::nullopt;

TEST(MergeText, CasesByKind) {
    struct Case {
        const char* what;
        std::string base, ours, theirs;
        std::optional<std::string> merged;
    };
    const Case cases[] = {
        {"adjacent edits combine", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nC\n", "a\nB\nC\n"},
        {"same line edited differently", "a\nb\nc\n", "a\nB\nc\n", "a\nX\nc\n", conflict},
        {"same edit on both sides", "a\nb\nc\n", "a\nB\nc\n", "a\nB\nc\n", "a\nB\nc\n"},
        {"edits far apart", "1\n2\n3\n4\n5\n", "one\n2\n3\n4\n5\n", "1\n2\n3\n4\nfive\n",
         "one\n2\n3\n4\nfive\n"},
        {"only one side changed", "a\nb\n", "a\nb\n", "a\nB\nc\n", "a\nB\nc\n"},
        {"overlapping ranges", "a\nb\nc\nd\n", "a\nX\nY\nd\n", "a\nb\nZ\nd\n", conflict},
        {"both insert the same at one place", "a\nb\n", "a\nx\nb\n", "a\nx\nb\n", "a\nx\nb\n"},
        {"both insert differently at one place", "a\nb\n", "a\nx\nb\n", "a\ny\nb\n", conflict},
        {"inserts at different places", "a\nb\nc\n", "x\na\nb\nc\n", "a\nb\nc\ny\n",
         "x\na\nb\nc\ny\n"},
        {"insert next to an edited line", "a\nb\nc\n", "a\nx\nb\nc\n", "a\nB\nc\n", "a\nx\nB\nc\n"},
        {"insert after an edited line", "a\nb\nc\n", "a\nb\nx\nc\n", "a\nB\nc\n", "a\nB\nx\nc\n"},
        {"insert inside a replaced range", "a\nb\nc\nd\n", "a\nb\nx\nc\nd\n", "a\nY\nd\n",
         conflict},
        {"deletions on both sides", "a\nb\nc\nd\n", "b\nc\nd\n", "a\nb\nc\n", "b\nc\n"},
        {"overlapping deletions on both sides", "a\nb\nc\nd\n", "a\nd\n", "a\nb\n", conflict},
        {"the same deletion", "a\nb\nc\n", "a\nc\n", "a\nc\n", "a\nc\n"},
        {"delete against edit", "a\nb\nc\n", "a\nc\n", "a\nB\nc\n", conflict},
        {"delete next to an edit", "a\nb\nc\n", "a\nc\n", "a\nb\nC\n", "a\nC\n"},
        {"everything deleted on one side", "a\nb\n", "", "a\nb\n", ""},
        {"all empty", "", "", "", ""},
        {"empty base, one side writes", "", "new\n", "", "new\n"},
        {"empty base, both write the same", "", "new\n", "new\n", "new\n"},
        {"empty base, both write differently", "", "x\n", "y\n", conflict},
        {"last line without newline kept", "a\nb", "A\nb", "a\nb", "A\nb"},
        {"newline added at the end", "a\nb", "a\nb\n", "A\nb", "A\nb\n"},
        {"newline added and last line edited", "a\nb", "a\nb\n", "a\nB", conflict},
        {"newline removed at the end", "a\nb\n", "a\nb", "A\nb\n", "A\nb"},
        {"lines appended after a line without newline", "a", "a\nb\n", "a", "a\nb\n"},
        {"crlf lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", "a\r\nb\r\nC\r\n", "a\r\nB\r\nC\r\n"},
        {"one more and one fewer of a repeated line", "x\nx\nx\n", "x\nx\nx\nx\n", "x\nx\n",
         "x\nx\nx\n"},
        {"invalid utf-8 in base", "a\xFF\n", "a\n", "a\n", conflict},
        {"invalid utf-8 in ours", "a\n", "\xC3\n", "a\n", conflict},
        {"invalid utf-8 in theirs", "a\n", "a\n", "\xED\xA0\x80\n", conflict},
        {"utf-8 text", "é\nü\n", "É\nü\n", "é\nÜ\n", "É\nÜ\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge_text(c.base, c.ours, c.theirs), c.merged) << c.what;
        // The merge does not depend on which side is which.
        EXPECT_EQ(merge_text(c.base, c.theirs, c.ours), c.merged) << c.what << " (swapped)";
    }
}

// Lines of `text` as one character each, for compact random cases.
std::string as_lines(const std::string& chars) {
    std::string out;
    for (const char c : chars) (out += c) += '\n';
    return out;
}

// Each t[i][j] is the length of the longest common subsequence of a from i on and b from j on.
// Filling from the end means the entries it needs are ready, and the extra row and column of zeros
// stand for an exhausted side. For a = x, y and b = y, t[1][0] is 1, and t[0][0] takes it over as
// the larger neighbour.
std::size_t lcs_length(const std::vector<std::string_view>& a,
                       const std::vector<std::string_view>& b) {
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

// The diff is minimal (its unchanged lines are a longest common subsequence), applying its hunks
// rebuilds the new text, and hunks never touch.
TEST(LineDiff, IsMinimalAndRebuildsTheNewLines) {
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const auto random_text = [&] {
            // Up to 13 lines drawn from only 2 to 5 letters, so lines repeat often and many
            // alignments compete; a diff that picks a poor one then shows. Length 0 covers empty
            // texts.
            std::string s(rng() % 14, 'a');
            for (char& c : s) c = static_cast<char>('a' + rng() % (2 + round % 4));
            return as_lines(s);
        };
        const std::string old_text = random_text(), new_text = random_text();
        // The lines are string_views, so the texts they are cut from need names that outlive them.
        const auto a = filekeep::split_lines(old_text), b = filekeep::split_lines(new_text);
        const auto hunks = filekeep::diff_lines(a, b);

        std::vector<std::string_view> rebuilt;
        std::size_t at = 0, removed = 0;
        for (std::size_t k = 0; k < hunks.size(); ++k) {
            const auto& h = hunks[k];
            if (k > 0) {
                // Strictly greater: at least one unchanged old line must separate two hunks,
                // otherwise they should have been one.
                ASSERT_GT(h.old_begin, hunks[k - 1].old_end) << old_text << new_text;
            }
            rebuilt.insert(rebuilt.end(), a.begin() + at, a.begin() + h.old_begin);
            rebuilt.insert(rebuilt.end(), b.begin() + h.new_begin, b.begin() + h.new_end);
            removed += h.old_end - h.old_begin;
            at = h.old_end;
        }
        rebuilt.insert(rebuilt.end(), a.begin() + at, a.end());
        ASSERT_EQ(rebuilt, b) << old_text << "--\n" << new_text;
        // Old lines outside all hunks are the unchanged ones. Turning a, b, c into a, B, c removes
        // one line, and 3 - 1 = 2 matches the common subsequence a, c.
        ASSERT_EQ(a.size() - removed, lcs_length(a, b)) << old_text << "--\n" << new_text;
    }
}

TEST(LineDiff, HandlesLongInputs) {
    std::string a, b;
    std::size_t changed = 0;
    for (int i = 0; i < 20000; ++i) {
        a += std::to_string(i) + "\n";
        const bool change = i % 7 == 3;
        changed += change;
        b += (change ? "changed " : "") + std::to_string(i) + "\n";
    }
    const auto hunks = filekeep::diff_lines(filekeep::split_lines(a), filekeep::split_lines(b));
    EXPECT_EQ(hunks.size(), changed);
    // Every line different: one hunk.
    EXPECT_EQ(merge_text(a, b, a), b);
    EXPECT_EQ(filekeep::diff_lines(filekeep::split_lines(a),
                                   filekeep::split_lines(as_lines(std::string(20000, 'z'))))
                  .size(),
              1u);
}

}  // namespace
