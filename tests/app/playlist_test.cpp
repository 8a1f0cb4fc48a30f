/*
 * Checks how a playlist is built and moved through, from single rules up to App. Natural
 * comparison, number reading, extension matching and the shuffle are tested on fixed values.
 * playable_entries() then reads a scripted folder that fails at set points, to see that it tries
 * again, joins what its passes found and gives up in the end. The PlaylistApp tests write files
 * into a temporary folder, open them through App and look at the queue; their App has no audio
 * device, so loads fail while the playlist still changes.
 */
#include "app/playlist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.hpp"
#include "app/folder_listing.hpp"
#include "tests/app/test_files.hpp"

namespace app {
namespace {

using testing::TempDir;

// One pair of names and how a stands to b. The loop checks b against a as well, so mirrored rows
// are not needed.
struct CompareCase {
    const char* a;
    const char* b;
    std::strong_ordering expected;
};

TEST(NaturalCompare, OrdersNumbersByValueAndLettersByFoldedThenExactCharacter) {
    // The first differing character decides, by its folded form and then by its exact one. "Track
    // 10" comes before "track 2" because T and t fold alike but the exact T is smaller, so the
    // numbers are not reached. "Zoo" after "apple" shows that folding comes first, since a raw Z
    // is smaller than a.
    const CompareCase cases[] = {
        {"track 2", "track 10", std::strong_ordering::less},
        {"Track 10", "track 2", std::strong_ordering::less},  // the capital decides first
        {"x01", "x1", std::strong_ordering::equal},           // leading zeros do not count
        {"a9.wav", "a10.wav", std::strong_ordering::less},
        {"A.mp3", "a9.wav", std::strong_ordering::less},
        {"Abc", "abc", std::strong_ordering::less},
        {"Abc", "abb", std::strong_ordering::less},  // ends at the first difference
        {"abc", "ABD", std::strong_ordering::greater},
        {"b", "a10", std::strong_ordering::greater},
        {"", "", std::strong_ordering::equal},
        {"", "a", std::strong_ordering::less},
        {"a", "", std::strong_ordering::greater},
        {"song", "song1", std::strong_ordering::less},
        {"1", "a", std::strong_ordering::less},           // '1' < 'a'
        {"Zoo", "apple", std::strong_ordering::greater},  // every capital folds, Z too
        {"\u00E9", "f", std::strong_ordering::greater},   // non-ASCII is not folded
        {"\u00C9", "\u00E9", std::strong_ordering::less},
        {"x 0000000000000000000000000000000000000009", "x 10", std::strong_ordering::less},
        // 40 digits (saturated) against the largest 38-digit number.
        {"1000000000000000000000000000000000000000", "99999999999999999999999999999999999999",
         std::strong_ordering::greater},
        // 39 digits already reach 2^128 - 1 from 340282366920938463463374607431768211455 on.
        {"9999999999999999999999999999999999999999", "999999999999999999999999999999999999999",
         std::strong_ordering::equal},
        // Both beyond 2^128 - 1: saturated, equal.
        {"n400000000000000000000000000000000000000000",
         "n500000000000000000000000000000000000000000", std::strong_ordering::equal},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(natural_compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // 0 <=> x turns an ordering round: less becomes greater, and equal stays equal.
        EXPECT_EQ(natural_compare(c.b, c.a), 0 <=> c.expected) << c.b << " vs " << c.a;
    }
}

TEST(TakeNumber, ReadsDigitsSaturatingAndStopsAfterThem) {
    // Leading zeros add nothing to the value, and the cursor must be left on the first character
    // after the digits.
    ScalarCursor cursor("0042rest");
    EXPECT_EQ(take_number(cursor), 42u);
    EXPECT_EQ(cursor.peek(), U'r');

    // Without a digit the result is 0 and the cursor does not move, so the value alone does not
    // tell this from a real 0.
    ScalarCursor none("x1");
    EXPECT_EQ(take_number(none), 0u);
    EXPECT_EQ(none.peek(), U'x');

    // All 128 bits set, the value at which reading saturates.
    constexpr unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    ScalarCursor exact("340282366920938463463374607431768211455!");  // 2^128 - 1
    EXPECT_TRUE(take_number(exact) == max);
    EXPECT_EQ(exact.peek(), U'!');
    // One more than the maximum: the value stays at the maximum, yet the digits are consumed to
    // the end.
    ScalarCursor over("340282366920938463463374607431768211456");
    EXPECT_TRUE(take_number(over) == max);
    EXPECT_EQ(over.peek(), std::nullopt);
}

TEST(Handles, TakesTheSevenExtensionsInAnyCase) {
    // The last name ends in the Kelvin sign, U+212A, whose lower case is a plain k, so matching
    // folds more than ASCII letters.
    for (const char* yes : {"a.track", "b.MP3", "c.Wav", "d.ogg", "e.FLAC", "f.mid", "g.MIDI",
                            "dir/x.Mid", "kelvin.trac\u212A"})
        EXPECT_TRUE(handles(yes)) << yes;
    // Only the last extension counts, so a.mp3.bak is refused. For std::filesystem a name that is
    // just .mp3 has no extension, and that of "a." is a lone dot. The byte 0xFF cannot occur in
    // valid UTF-8.
    for (const char* no : {"notes.txt", "noext", ".mp3", "a.mp4", "a.mp3.bak",
                           "bad.\xff"
                           "mp3",
                           "a."})
        EXPECT_FALSE(handles(no)) << no;
}

TEST(Shuffle, IsFisherYatesFromTheBackOverXorshift32) {
    // Worked by hand: 1 ^ (1 << 13) is 8193, the right shift by 17 adds nothing, and 8193 ^ (8193
    // << 5) is 270369.
    EXPECT_EQ(xorshift32(1), 270369u);
    std::vector<std::size_t> order{0, 1, 2, 3, 4};
    std::uint32_t state = 1;
    // Each j below equals the draw modulo i + 1, such as 67634689 mod 4 = 1. Two of the swaps
    // change something: places 3 and 1 give 0 3 2 1 4, then places 2 and 0 give 2 3 0 1 4.
    shuffle_order(order, state);
    // Draws 270369, 67634689, 2647435461, 307599695: j = 4, 1, 0, 1 for i = 4, 3, 2, 1.
    EXPECT_EQ(order, (std::vector<std::size_t>{2, 3, 0, 1, 4}));
    // The state left behind is the last draw, so another shuffle from it carries on the sequence.
    EXPECT_EQ(state, 307599695u);

    std::vector<std::size_t> one{0};
    // A single entry has nothing to swap with, so the state must not move.
    std::uint32_t untouched = 7;
    shuffle_order(one, untouched);
    EXPECT_EQ(untouched, 7u);
    EXPECT_NE(shuffle_seed(), 0u);
}

// A folder whose reading fails where its script says. Every pass lists the same entries; pass k
// fails after reading fail_after[k] of them (none: it completes), the last item standing for all
// later passes. It refuses a hundredth pass, so that a reader that never gives up still ends.
class ScriptedFolder final : public FolderReader {
public:
    // fail_after needs at least one item: restart() subtracts 1 from its size, which would wrap
    // round for an empty list.
    ScriptedFolder(std::vector<std::filesystem::path> entries,
                   std::vector<std::optional<std::size_t>> fail_after)
        : entries_(std::move(entries)), fail_after_(std::move(fail_after)) {}

    bool restart() override {
        if (passes == 100) return false;
        // passes has not been raised yet, so the first pass uses item 0 of the script.
        failing_ = fail_after_[std::min<std::size_t>(passes, fail_after_.size() - 1)];
        ++passes;
        read_ = 0;
        return true;
    }
    std::expected<std::optional<std::filesystem::path>, std::error_code> next() override {
        // A failure does not move read_, so further calls fail at the same place until restart().
        // Standing before the end check, it also lets a script fail after the last entry.
        if (failing_ && read_ == *failing_)
            return std::unexpected(std::make_error_code(std::errc::io_error));
        if (read_ == entries_.size()) return std::nullopt;
        return entries_[read_++];
    }

    // Public so that a test can read how many passes were started, or set it to 100 to have
    // restart() refuse at once.
    int passes = 0;

private:
    std::vector<std::filesystem::path> entries_;
    std::vector<std::optional<std::size_t>> fail_after_;
    std::optional<std::size_t> failing_;
    std::size_t read_ = 0;
};

TEST(PlayableEntries, AFailedReadDoesNotLoseTheEntriesAfterIt) {
    const std::vector<std::filesystem::path> entries{"d/c.wav", "d/notes.txt", "d/a.wav", "d/b.mp3",
                                                     "d/e.ogg"};
    using Fails = std::vector<std::optional<std::size_t>>;
    struct Case {
        const char* what;
        Fails fail_after;
        std::vector<std::filesystem::path> expected;
    };
    const std::vector<std::filesystem::path> all{"d/a.wav", "d/b.mp3", "d/c.wav", "d/e.ogg"};
    // Entries found by an earlier pass must be kept, and appear once although later passes read
    // them again. With 4, 1, 0 each pass gets less far, and the reading must still reach the
    // complete one. With a constant 3 the entries read are c.wav, notes.txt and a.wav, so a.wav
    // and c.wav remain after filtering and sorting.
    const Case cases[] = {
        {"complete", {std::nullopt}, all},
        {"fails once", {2, std::nullopt}, all},
        {"fails once at the first entry", {0, std::nullopt}, all},
        {"fails later on each pass", {1, 2, 3, 4, std::nullopt}, all},
        {"fails earlier on later passes, then completes", {4, 1, 0, std::nullopt}, all},
        {"fails at the same entry for ever", {3}, {"d/a.wav", "d/c.wav"}},
        {"fails at the start for ever", {0}, {}},
        {"progress, then the same failure for ever", {1, 2, 2}, {"d/c.wav"}},
    };
    for (const Case& c : cases) {
        ScriptedFolder folder(entries, c.fail_after);
        EXPECT_EQ(playable_entries(folder), c.expected) << c.what;
        EXPECT_LT(folder.passes, 100) << c.what << ": the reading never gave up";
    }

    ScriptedFolder unlistable(entries, {std::nullopt});
    // restart() now refuses the very first pass. A folder that cannot be listed gives an empty
    // result, as does the missing one below.
    unlistable.passes = 100;
    EXPECT_TRUE(playable_entries(unlistable).empty());
    TempDir dir;
    EXPECT_TRUE(playable_entries(dir / "missing").empty());
}

// The playlist operations of App, without an audio device (loading fails, which changes nothing
// about the playlist).
class PlaylistApp : public ::testing::Test {
protected:
    App app{engine::system::SoundSystem()};
    TempDir dir;

    // Names in the playlist's own order and not in play order, so shuffling does not change them.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : app.queue.entries()) out.push_back(file_name_text(p));
        return out;
    }
};

TEST_F(PlaylistApp, FolderKeepsSupportedFilesInNaturalOrder) {
    for (const char* name : {"b.mp3", "A.mp3", "a10.wav", "a9.wav", "notes.txt"})
        dir.write(name, "x");
    // Its name has no supported extension and it is not descended into, so neither sub nor
    // deep.wav is expected in the list.
    std::filesystem::create_directory(dir / "sub");
    dir.write("sub/deep.wav", "x");
    std::filesystem::create_directory(dir / "folder.ogg");  // passes like a file
    // Entries that cannot be examined are taken by their names, and the listing goes on.
    std::filesystem::create_symlink(dir / "nowhere", dir / "c.wav");
    std::filesystem::create_symlink(dir / "loop.flac", dir / "loop.flac");
    app.open_paths({dir.path()});
    EXPECT_EQ(names(), (std::vector<std::string>{"A.mp3", "a9.wav", "a10.wav", "b.mp3", "c.wav",
                                                 "folder.ogg", "loop.flac"}));
    EXPECT_EQ(app.queue.order(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(app.queue.position(), 0u);
    // The first entry was loaded (and failed: no device here).
    ASSERT_TRUE(app.error.has_value());
}

TEST_F(PlaylistApp, NamedFilesPassUnfilteredAndFoldersAppendInGivenOrder) {
    dir.write("z.wav", "x");
    std::filesystem::create_directory(dir / "d");
    dir.write("d/b.flac", "x");
    dir.write("d/a.flac", "x");
    // Filtering and sorting apply inside a folder only. A path named directly is taken as it is,
    // even if it does not exist, and the failure shows when it is loaded.
    app.open_paths({dir / "missing.txt", dir / "d", dir / "z.wav"});
    EXPECT_EQ(names(), (std::vector<std::string>{"missing.txt", "a.flac", "b.flac", "z.wav"}));
    EXPECT_EQ(app.error, "missing.txt: No such file or directory");  // loading the first entry
}

TEST_F(PlaylistApp, NothingFoundKeepsTheOldPlaylist) {
    dir.write("one.wav", "x");
    dir.write("two.wav", "x");
    std::filesystem::create_directory(dir / "empty");
    dir.write("empty/readme.txt", "x");
    app.open_paths({dir.path()});
    // Leaves position 0, so that the check below can tell a kept position from a reset one.
    app.next();
    app.open_paths({dir / "empty"});
    EXPECT_EQ(app.error, "no audio files found");
    EXPECT_EQ(names(), (std::vector<std::string>{"one.wav", "two.wav"}));
    EXPECT_EQ(app.queue.position(), 1u);
    app.open_paths({});
    EXPECT_EQ(app.error, "no audio files found");
}

TEST_F(PlaylistApp, PreviousAndNextWrapAround) {
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) dir.write(name, "x");
    app.open_paths({dir.path()});
    // From 0 of three entries, previous() wraps to 2 and next() returns to 0; three more steps
    // come round to 0 again. The loads that fail on the way do not hold the position back.
    app.previous();
    EXPECT_EQ(app.queue.position(), 2u);
    app.next();
    EXPECT_EQ(app.queue.position(), 0u);
    app.next();
    app.next();
    app.next();
    EXPECT_EQ(app.queue.position(), 0u);
    app.choose_row(1);
    EXPECT_EQ(app.queue.position(), 1u);
}

TEST_F(PlaylistApp, ShuffleKeepsTheCurrentEntryFirstAndOffRestoresItsIndex) {
    for (int i = 0; i < 8; ++i) dir.write("t" + std::to_string(i) + ".wav", "x");
    app.open_paths({dir.path()});
    // Fixes the draws that toggle_shuffle() will take. It can come after opening here, as shuffle
    // is still off then.
    app.queue.reseed(1);
    app.choose_row(5);
    app.toggle_shuffle();
    ASSERT_TRUE(app.queue.shuffle());
    EXPECT_EQ(app.queue.order()[0], 5u);
    EXPECT_EQ(app.queue.position(), 0u);
    std::vector<std::size_t> sorted = app.queue.order();
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_NE(app.queue.shuffle_state(), 1u);
    // Noted before next(), which must move to the second place of the shuffled order. After
    // shuffle is switched off, this same row number has to be the position.
    const std::size_t second = app.queue.order()[1];
    app.next();
    EXPECT_EQ(app.queue.current(), second);

    app.toggle_shuffle();
    EXPECT_EQ(app.queue.order(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(app.queue.position(), second);
}

TEST_F(PlaylistApp, OpeningWithShuffleOnStartsAtTheFirstOfTheShuffledOrder) {
    for (int i = 0; i < 6; ++i) dir.write("t" + std::to_string(i) + ".wav", "x");
    app.toggle_shuffle();  // nothing to shuffle yet: no draw is taken
    // Must come before open_paths(), which takes its draws from this state when shuffle is on.
    app.queue.reseed(1);
    app.open_paths({dir.path()});
    EXPECT_EQ(app.queue.position(), 0u);
    // Same draws as a bare shuffle of six entries from state 1.
    std::vector<std::size_t> expected{0, 1, 2, 3, 4, 5};
    std::uint32_t state = 1;
    shuffle_order(expected, state);
    EXPECT_EQ(app.queue.order(), expected);
}

TEST_F(PlaylistApp, RegenerateOrderClampsTheKeptPosition) {
    for (int i = 0; i < 3; ++i) dir.write("t" + std::to_string(i) + ".wav", "x");
    app.open_paths({dir.path()});
    // Index 10 lies past the three entries, so the last one, at position 2, is kept.
    app.queue.regenerate_order(true, 10);
    EXPECT_EQ(app.queue.position(), 2u);
    app.queue.replace({});
    // With no entries there is no last one to clamp to, and the position must stay 0.
    app.queue.regenerate_order(true, 10);
    EXPECT_TRUE(app.queue.order().empty());
    EXPECT_EQ(app.queue.position(), 0u);
    app.toggle_shuffle();  // no entries: nothing to keep
    EXPECT_EQ(app.queue.position(), 0u);
}

}  // namespace
}  // namespace app
