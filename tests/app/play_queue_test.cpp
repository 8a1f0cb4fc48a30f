/*
 * Checks that the play order over a playlist stays whole while entries are replaced, stepped
 * through, chosen and shuffled. The tests build playlists with paths() and compare with
 * identity(), the unshuffled order; consistent() holds the rule that order, position and current
 * entry must agree. The shuffle tests seed the queue and repeat its draws with shuffle_order() on
 * a state of their own, so that both the order and the state left behind can be compared exactly.
 * The last test runs random operations and checks the rule after each one.
 */
#include "app/play_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/playlist.hpp"

namespace app {
namespace {

// The files are not created: the queue is tested on paths alone.
std::vector<std::filesystem::path> paths(std::size_t n) {
    std::vector<std::filesystem::path> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back("t" + std::to_string(i) + ".wav");
    return out;
}

// The order of an unshuffled playlist, in which a position and the row it stands for are the same
// number.
std::vector<std::size_t> identity(std::size_t n) {
    std::vector<std::size_t> out(n);
    std::iota(out.begin(), out.end(), std::size_t{0});
    return out;
}

// The rule every operation keeps.
::testing::AssertionResult consistent(const PlayQueue& queue) {
    // Sorting a copy and comparing it with 0..n-1 catches a missing, repeated or out-of-range
    // entry in one step.
    const std::size_t n = queue.size();
    std::vector<std::size_t> sorted = queue.order();
    std::ranges::sort(sorted);
    if (sorted != identity(n))
        return ::testing::AssertionFailure() << "order is no permutation of 0.." << n;
    // An empty queue must stand at position 0. This range check has to come before the next one,
    // which indexes the order with the position.
    if (n == 0 ? queue.position() != 0 : queue.position() >= n)
        return ::testing::AssertionFailure() << "position " << queue.position() << " of " << n;
    if (n == 0 ? queue.current().has_value() : queue.current() != queue.order()[queue.position()])
        return ::testing::AssertionFailure() << "current is not the entry at the position";
    return ::testing::AssertionSuccess();
}

TEST(PlayQueue, ANewPlaylistStartsAtItsFirstEntryInItsOwnOrder) {
    for (const std::size_t n : {0u, 1u, 2u, 5u}) {
        PlayQueue queue(7);
        queue.replace(paths(n));
        EXPECT_TRUE(consistent(queue)) << n;
        EXPECT_EQ(queue.entries(), paths(n));
        EXPECT_EQ(queue.order(), identity(n));
        EXPECT_EQ(queue.position(), 0u);
        EXPECT_EQ(queue.shuffle_state(), 7u);  // no draw without shuffle
        if (n == 0) {
            EXPECT_EQ(queue.current(), std::nullopt);
            EXPECT_EQ(queue.current_path(), nullptr);
        } else {
            EXPECT_EQ(queue.current(), 0u);
            EXPECT_EQ(*queue.current_path(), "t0.wav");
        }
    }
}

TEST(PlayQueue, PreviousAndNextWrapAroundTheOrder) {
    struct Case {
        std::size_t n;
        bool forward;
        std::vector<std::size_t> positions;  // after each step, from position 0
    };
    // From position 0 of four, next() gives 1, 2, 3 and wraps to 0, while previous() wraps at
    // once, to 3. A single entry wraps onto itself.
    const Case cases[] = {
        {1, true, {0, 0}},     {1, false, {0, 0}},      {2, true, {1, 0, 1}},
        {2, false, {1, 0, 1}}, {4, true, {1, 2, 3, 0}}, {4, false, {3, 2, 1, 0, 3}},
    };
    for (const Case& c : cases) {
        PlayQueue queue(1);
        queue.replace(paths(c.n));
        for (const std::size_t expected : c.positions) {
            const std::optional<std::size_t> now = c.forward ? queue.next() : queue.previous();
            EXPECT_EQ(queue.position(), expected) << c.n << (c.forward ? " next" : " previous");
            EXPECT_EQ(now, queue.current());
        }
    }
    PlayQueue empty(1);
    EXPECT_EQ(empty.next(), std::nullopt);
    EXPECT_EQ(empty.previous(), std::nullopt);
    EXPECT_EQ(empty.position(), 0u);
}

TEST(PlayQueue, AdvanceStopsAtTheEndOfTheOrder) {
    for (const std::size_t n : {0u, 1u, 3u}) {
        PlayQueue queue(1);
        queue.replace(paths(n));
        // With three entries advance() returns 1 and then 2, row and position being equal without
        // shuffle. For zero or one entry the loop does not run, and the end is checked straight
        // away.
        for (std::size_t step = 1; step < n; ++step) {
            EXPECT_TRUE(queue.has_next());
            EXPECT_EQ(queue.advance(), step);
        }
        EXPECT_FALSE(queue.has_next()) << n;
        EXPECT_EQ(queue.advance(), std::nullopt) << n;
        EXPECT_EQ(queue.position(), n == 0 ? 0 : n - 1) << "no wrap";
    }
}

TEST(PlayQueue, ChoosingARowFindsItsPlaceInTheOrder) {
    PlayQueue queue(1);
    queue.replace(paths(6));
    // With shuffle on, a row and its place in the order can differ, so choosing must set the
    // position to where the row stands and not to the row's number.
    queue.toggle_shuffle();
    for (const std::size_t row : {5u, 0u, 3u}) {
        ASSERT_TRUE(queue.choose(row));
        EXPECT_EQ(queue.current(), row);
        EXPECT_EQ(queue.order()[queue.position()], row);
    }
    const std::size_t before = queue.position();
    EXPECT_FALSE(queue.choose(6));  // one past the last
    EXPECT_FALSE(queue.choose(100));
    EXPECT_EQ(queue.position(), before);
}

TEST(PlayQueue, ShuffleKeepsTheCurrentEntryAndOffRestoresTheOwnOrder) {
    PlayQueue queue(1);
    queue.replace(paths(8));
    // A current entry other than the first shows that shuffling keeps this one and not merely row
    // 0.
    ASSERT_TRUE(queue.choose(5));
    queue.toggle_shuffle();
    EXPECT_TRUE(queue.shuffle());
    EXPECT_EQ(queue.current(), 5u);
    EXPECT_EQ(queue.position(), 0u);
    EXPECT_EQ(queue.order()[0], 5u);
    EXPECT_TRUE(consistent(queue));
    // The draws are those of a plain shuffle from the same state, the current entry then swapped
    // to the front.
    std::vector<std::size_t> expected = identity(8);
    // Starts from the seed the queue was given. The swap below takes no draw, so the two states
    // must end equal.
    std::uint32_t state = 1;
    shuffle_order(expected, state);
    std::iter_swap(expected.begin(), std::ranges::find(expected, 5u));
    EXPECT_EQ(queue.order(), expected);
    EXPECT_EQ(queue.shuffle_state(), state);

    // Leaves the front of the shuffled order first, so that switching shuffle off has to turn a
    // shuffled place back into a row number.
    ASSERT_TRUE(queue.next().has_value());
    const std::size_t playing = *queue.current();
    queue.toggle_shuffle();
    EXPECT_FALSE(queue.shuffle());
    EXPECT_EQ(queue.order(), identity(8));
    EXPECT_EQ(queue.position(), playing);
    EXPECT_EQ(queue.current(), playing);
}

TEST(PlayQueue, RegeneratingKeepsAClampedCurrentEntry) {
    struct Case {
        std::size_t n;
        bool keep;
        std::size_t current;
        std::size_t position;
    };
    // With three entries, 3 and 10 are both clamped to the last row, 2. Without keep the position
    // is 0 even though current is 2, and an empty playlist stays at 0.
    const Case cases[] = {
        {3, true, 1, 1},  {3, true, 2, 2},  {3, true, 3, 2}, {3, true, 10, 2},
        {3, false, 2, 0}, {0, true, 10, 0}, {1, true, 0, 0},
    };
    for (const Case& c : cases) {
        PlayQueue queue(1);
        queue.replace(paths(c.n));
        queue.regenerate_order(c.keep, c.current);
        EXPECT_EQ(queue.position(), c.position) << c.n << " " << c.keep << " " << c.current;
        EXPECT_TRUE(consistent(queue));
    }
    // Shuffled, a kept entry that does not exist cannot come first; the order stays whole.
    PlayQueue queue(3);
    queue.replace(paths(4));
    queue.toggle_shuffle();
    queue.regenerate_order(true, 9);
    EXPECT_EQ(queue.position(), 0u);
    EXPECT_TRUE(consistent(queue));
}

TEST(PlayQueue, ANewPlaylistWithShuffleOnStartsAtTheFirstOfAFreshShuffle) {
    for (const std::size_t n : {1u, 2u, 6u}) {
        PlayQueue queue(1);
        queue.toggle_shuffle();  // nothing to draw for yet
        EXPECT_EQ(queue.shuffle_state(), 1u);
        // Unlike switching shuffle on over a loaded playlist, a replacement has no current entry
        // to bring to the front, so the order must equal the bare shuffle.
        queue.replace(paths(n));
        std::vector<std::size_t> expected = identity(n);
        std::uint32_t state = 1;
        if (n > 1) shuffle_order(expected, state);
        EXPECT_EQ(queue.order(), expected) << n;
        EXPECT_EQ(queue.shuffle_state(), state) << n;  // one entry: no draw
        EXPECT_EQ(queue.position(), 0u);
    }
}

TEST(PlayQueue, AZeroSeedWouldStickSoItCountsAsOne) {
    // Xorshift maps zero to zero, so a zero state would repeat the same draw for ever. The
    // constructor and reseed() both take it as 1.
    PlayQueue zero(0);
    EXPECT_EQ(zero.shuffle_state(), 1u);
    zero.reseed(0);
    EXPECT_EQ(zero.shuffle_state(), 1u);
    zero.reseed(42);
    EXPECT_EQ(zero.shuffle_state(), 42u);
}

// Random sequences of every operation, with and without shuffle, over playlists that grow, shrink
// and empty: after each operation the order is a permutation and the position inside it, and the
// operation did what it says.
TEST(PlayQueue, EverySequenceOfOperationsKeepsTheOrderAPermutation) {
    // One seed feeds both the choice of operations and the queue's own shuffle.
    for (const std::uint32_t seed : {1u, 2u, 3u, 20240601u}) {
        std::mt19937 random(seed);
        PlayQueue queue(seed);
        // Both ends are included: pick(6) has seven outcomes, the last one handled by default, and
        // pick(1) is a coin toss.
        const auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n)(random);
        };
        for (int step = 0; step < 400; ++step) {
            const std::optional<std::size_t> before = queue.current();
            const std::size_t position = queue.position();
            const std::size_t n = queue.size();
            switch (pick(6)) {
                case 0: {
                    const std::size_t size = pick(9);
                    queue.replace(paths(size));
                    EXPECT_EQ(queue.size(), size);
                    EXPECT_EQ(queue.position(), 0u);
                    // A shuffled order depends on the draws, so for it only the permutation check
                    // after the switch applies.
                    if (!queue.shuffle()) {
                        EXPECT_EQ(queue.order(), identity(size));
                    }
                    break;
                }
                case 1:
                    queue.next();
                    // The modulo needs n > 0; for an empty queue consistent() alone judges the
                    // outcome.
                    if (n > 0) {
                        EXPECT_EQ(queue.position(), (position + 1) % n);
                    }
                    break;
                case 2:
                    queue.previous();
                    if (n > 0) {
                        // Adding n before taking 1 away keeps the unsigned value from wrapping
                        // below zero: position 0 of 4 gives 3.
                        EXPECT_EQ(queue.position(), (position + n - 1) % n);
                    }
                    break;
                case 3: {
                    const std::size_t row = pick(n + 1);  // sometimes past the end
                    // Rows n and n + 1 can both come up; they must be refused and leave the
                    // current entry as it was.
                    EXPECT_EQ(queue.choose(row), row < n);
                    EXPECT_EQ(queue.current(), row < n ? std::optional(row) : before);
                    break;
                }
                case 4:
                    queue.toggle_shuffle();
                    // Holds in both directions, and for an empty queue, where both sides are
                    // empty.
                    EXPECT_EQ(queue.current(), before);
                    break;
                case 5:
                    queue.regenerate_order(pick(1) == 1, pick(n + 1));
                    break;
                default: {
                    // Read before advance() moves the position. The two must agree, and at the end
                    // of the order the position stays put.
                    const bool had_next = queue.has_next();
                    EXPECT_EQ(queue.advance().has_value(), had_next);
                    EXPECT_EQ(queue.position(), had_next ? position + 1 : position);
                    break;
                }
            }
            // Stops at the first broken step, as later steps would start from a queue that is
            // already wrong.
            ASSERT_TRUE(consistent(queue)) << "seed " << seed << ", step " << step;
        }
    }
}

}  // namespace
}  // namespace app
