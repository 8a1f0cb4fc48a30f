/*
 * Checks a document's life on disk and in memory: opening, editing, saving under the same or
 * another path, numbered backups of overwritten files, and an undo history. Content goes in
 * through set_content and reaches the disk with save or save_as, which also rotate the backups
 * and, if checkpoint was called before, record a history step. Many tests therefore run as edit,
 * optional checkpoint, save, and then compare file, backups and history. Failed saves have to
 * leave all of these as they were. The temporary folder of the fixture is listed at the end of
 * several tests to show that no stray files remain.
 */
#include "filekeep/document.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "filekeep/track_file.hpp"
#include "platform/watch/folder_watcher.hpp"
#include "tests/filekeep/temp_folder.hpp"

namespace {

using namespace filekeep::testing;
using filekeep::backup_path;
using Doc = filekeep::Document<filekeep::TrackFile>;

filekeep::TrackFile text(std::string s) {
    return {std::move(s)};
}

using DocumentTest = TempFolderTest;

TEST_F(DocumentTest, OpenSetsUpASavedOneStepDocument) {
    write_bytes(dir / "a.track", "# Meta\n");
    // The second argument starts the folder watch. Many tests below leave it out because they do
    // not look at the watcher.
    auto doc = Doc::open(dir / "a.track", platform::watch::start_folder_watch);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->content().text, "# Meta\n");
    ASSERT_EQ(doc->history().size(), 1u);
    EXPECT_EQ(doc->history()[0].text, "# Meta\n");
    EXPECT_EQ(doc->cursor(), 0u);
    EXPECT_EQ(doc->saved_step(), 0u);
    // Zero does not mean an empty history: under this default the History tests below keep the
    // steps A, C and D.
    EXPECT_EQ(doc->history_limit(), 0u);
    EXPECT_EQ(doc->backup_count(), 1u);
    EXPECT_FALSE(doc->checkpoint_pending());
    // These are the raw bytes of the file, kept apart from the content so that the two can be
    // compared.
    EXPECT_EQ(doc->saved_bytes(), "# Meta\n");
    EXPECT_EQ(doc->path(), dir / "a.track");
    ASSERT_NE(doc->watcher(), nullptr);
    EXPECT_FALSE(doc->watcher()->changed());
    EXPECT_FALSE(doc->is_modified());
}

TEST_F(DocumentTest, OpenFailsWithTheReadErrorAsCause) {
    // The outer message is the same for each read failure. The system's reason is found only in
    // the cause.
    auto missing = Doc::open(dir / "none.track");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "could not read file");
    ASSERT_NE(missing.error().cause(), nullptr);
    EXPECT_EQ(missing.error().cause()->message(), "No such file or directory");

    auto folder = Doc::open(dir);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "could not read file");
}

TEST_F(DocumentTest, ATrackDocumentIsReadUpToItsSizeBoundAndNoFurther) {
    // Sparse files: big on paper, nothing on disk.
    for (const std::uintmax_t bytes :
         {filekeep::TrackFile::max_bytes, filekeep::TrackFile::max_bytes + 1}) {
        write_bytes(dir / "big.track", "");
        // Growing the file fills it with zero bytes without writing them.
        std::filesystem::resize_file(dir / "big.track", bytes);
        auto doc = Doc::open(dir / "big.track");
        if (bytes == filekeep::TrackFile::max_bytes) {
            ASSERT_TRUE(doc);
            // The bound itself is still allowed. Zero bytes are valid UTF-8, so none is replaced
            // and the text is as long as the file.
            EXPECT_EQ(doc->content().text.size(), bytes);
        } else {
            ASSERT_FALSE(doc);
            ASSERT_NE(doc.error().cause(), nullptr);
            EXPECT_EQ(doc.error().cause()->message(), "File too large");
        }
    }
}

// A format whose load can fail, to see its error come through unchanged.
struct Digits {
    std::string value;
    class LoadError final : public common::ErrorBase {
    public:
        std::string message() const override { return "not a number"; }
    };
    static std::expected<Digits, LoadError> load(std::string_view bytes) {
        // An empty input has no offending character and loads as an empty value.
        if (bytes.find_first_not_of("0123456789") != std::string_view::npos)
            return std::unexpected(LoadError{});
        return Digits{std::string(bytes)};
    }
    // Gives back exactly the bytes that load accepted, so loading and storing a file does not
    // alter it.
    static std::string store(const Digits& d) { return d.value; }
    friend bool operator==(const Digits&, const Digits&) = default;
};

TEST_F(DocumentTest, OpenReportsTheFormatsOwnError) {
    write_bytes(dir / "n", "12x");
    auto doc = filekeep::Document<Digits>::open(dir / "n");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message(), "not a number");
    // The error holds either a format error or a read error. Here the file was read, so only the
    // first is set.
    EXPECT_NE(doc.error().format_error(), nullptr);
    EXPECT_EQ(doc.error().read_error(), nullptr);
}

TEST_F(DocumentTest, InvalidUtf8IsReplacedAndSavedReplaced) {
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the b would become part of \xFF.
    write_bytes(dir / "a.track",
                "a\xFF"
                "b\xE2\x82");
    auto doc = Doc::open(dir / "a.track");
    ASSERT_TRUE(doc);
    // The lone FF and the cut-off sequence E2 82 each turn into one replacement character, not one
    // per byte.
    EXPECT_EQ(doc->content().text,
              "a\uFFFD"
              "b\uFFFD");
    EXPECT_EQ(doc->saved_bytes(),
              "a\xFF"
              "b\xE2\x82");  // what is on disk
    // Nothing was edited, but the text would now be stored as other bytes than those on disk, so
    // the document counts as modified.
    EXPECT_TRUE(doc->is_modified());
    ASSERT_TRUE(doc->save());
    EXPECT_EQ(read_bytes(dir / "a.track"),
              "a\uFFFD"
              "b\uFFFD");
}

TEST_F(DocumentTest, SaveAsMovesTheDocumentAndKeepsTheOldFile) {
    write_bytes(dir / "a.track", "one");
    auto doc = Doc::open(dir / "a.track", platform::watch::start_folder_watch);
    ASSERT_TRUE(doc);
    doc->set_content(text("two"));
    ASSERT_TRUE(doc->save_as(dir / "b.track"));
    EXPECT_EQ(read_bytes(dir / "a.track"), "one");
    EXPECT_EQ(read_bytes(dir / "b.track"), "two");
    EXPECT_EQ(doc->path(), dir / "b.track");
    EXPECT_EQ(doc->saved_bytes(), "two");
    // The watch moves along with the path, otherwise the document would go on reporting changes to
    // a.track.
    ASSERT_NE(doc->watcher(), nullptr);
    EXPECT_EQ(doc->watcher()->file_name(), "b.track");
    // b.track did not exist before: nothing to back up.
    EXPECT_FALSE(fs::exists(backup_path(dir / "b.track", 1)));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.track", "b.track"}));
}

TEST_F(DocumentTest, FailedSaveLeavesDocumentAndFileAsTheyWere) {
    write_bytes(dir / "a.track", "one");
    auto doc = Doc::open(dir / "a.track");
    ASSERT_TRUE(doc);
    doc->set_content(text("two"));
    doc->checkpoint();

    // The first failure has no folder to write into, the second has a folder where the file should
    // go. Both leave the document on its old path.
    auto missing_folder = doc->save_as(dir / "no" / "b.track");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().message(), "could not write file");
    ASSERT_NE(missing_folder.error().cause(), nullptr);
    EXPECT_EQ(missing_folder.error().cause()->message(), "No such file or directory");

    fs::create_directory(dir / "c.track");
    auto over_folder = doc->save_as(dir / "c.track");
    ASSERT_FALSE(over_folder);
    EXPECT_EQ(over_folder.error().message(), "could not write file");
    EXPECT_TRUE(fs::is_directory(dir / "c.track"));

    EXPECT_EQ(doc->path(), dir / "a.track");
    EXPECT_EQ(doc->saved_bytes(), "one");
    EXPECT_EQ(doc->history().size(), 1u);
    // The request for a checkpoint outlives the failure, so a later save that succeeds can still
    // record the step.
    EXPECT_TRUE(doc->checkpoint_pending());
    EXPECT_EQ(read_bytes(dir / "a.track"), "one");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.track", "c.track"}));
}

TEST_F(DocumentTest, ADocumentWithoutPathCannotBeSavedUntilGivenOne) {
    // A document made from content alone has one history step, but none that counts as saved.
    Doc doc(text("new"));
    EXPECT_FALSE(doc.path());
    EXPECT_FALSE(doc.saved_step());
    EXPECT_EQ(doc.watcher(), nullptr);
    auto result = doc.save();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "document has no path");
    EXPECT_EQ(result.error().cause(), nullptr);
    // An empty path is refused just like a missing one.
    EXPECT_EQ(doc.save_as("").error().message(), "document has no path");

    ASSERT_TRUE(doc.save_as(dir / "n.track"));
    // The first successful save marks the existing step 0 as saved, without a checkpoint.
    EXPECT_EQ(doc.saved_step(), 0u);
    EXPECT_EQ(read_bytes(dir / "n.track"), "new");
}

TEST_F(DocumentTest, DefaultBackupKeepsTheVersionBeforeTheLastSave) {
    write_bytes(dir / "a.track", "v0");
    auto doc = Doc::open(dir / "a.track");
    ASSERT_TRUE(doc);
    doc->set_content(text("v1"));
    ASSERT_TRUE(doc->save());
    // The backup is the file as it was before the save: saving v1 keeps v0, and saving v2 then
    // replaces that with v1.
    EXPECT_EQ(read_bytes(backup_path(dir / "a.track", 1)), "v0");
    doc->set_content(text("v2"));
    ASSERT_TRUE(doc->save());
    EXPECT_EQ(read_bytes(backup_path(dir / "a.track", 1)), "v1");
    EXPECT_FALSE(fs::exists(backup_path(dir / "a.track", 2)));
    EXPECT_EQ(read_bytes(dir / "a.track"), "v2");
    // Backups live outside the document's folder.
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

TEST_F(DocumentTest, BackupGenerationsRotateNewestFirst) {
    write_bytes(dir / "a.track", "v0");
    auto doc = Doc::open(dir / "a.track");
    ASSERT_TRUE(doc);
    doc->set_backup_count(3);
    for (int i = 1; i <= 5; ++i) {
        doc->set_content(text("v" + std::to_string(i)));
        ASSERT_TRUE(doc->save());
    }
    const fs::path p = dir / "a.track";
    // Each save puts the overwritten text into generation 1 and moves the others up. Saving v5
    // over v4 gives v4, v3, v2, while v1 and v0 have dropped off the end.
    EXPECT_EQ(read_bytes(backup_path(p, 1)), "v4");
    EXPECT_EQ(read_bytes(backup_path(p, 2)), "v3");
    EXPECT_EQ(read_bytes(backup_path(p, 3)), "v2");
    EXPECT_FALSE(fs::exists(backup_path(p, 4)));

    // Fewer generations from now on: the ones beyond are left alone, the rest rotate.
    doc->set_backup_count(2);
    doc->set_content(text("v6"));
    ASSERT_TRUE(doc->save());
    // With a count of two, v5 comes in, v4 moves to generation 2 and v3 is lost. Generation 3
    // still holds v2 from before.
    EXPECT_EQ(read_bytes(backup_path(p, 1)), "v5");
    EXPECT_EQ(read_bytes(backup_path(p, 2)), "v4");
    EXPECT_EQ(read_bytes(backup_path(p, 3)), "v2");

    // No backups at all.
    doc->set_backup_count(0);
    doc->set_content(text("v7"));
    ASSERT_TRUE(doc->save());
    EXPECT_EQ(read_bytes(backup_path(p, 1)), "v5");
}

TEST_F(DocumentTest, PathsThatDifferByDotsShareOneBackupFolder) {
    // The folder has to exist so that the file system can follow `sub/..` when the path is used as
    // given.
    fs::create_directory(dir / "sub");
    write_bytes(dir / "a.track", "v0");
    auto doc = Doc::open(dir / "sub" / ".." / "." / "a.track");
    ASSERT_TRUE(doc);
    doc->set_content(text("v1"));
    ASSERT_TRUE(doc->save());
    // The lookup uses the plain path although the document was opened by the longer one.
    EXPECT_EQ(read_bytes(backup_path(dir / "a.track", 1)), "v0");
}

TEST_F(DocumentTest, AHugeBackupCountDoesNotHang) {
    write_bytes(dir / "a.track", "v0");
    auto doc = Doc::open(dir / "a.track");
    ASSERT_TRUE(doc);
    // A rotation that visited every number up to this count would practically never end, and
    // adding one to it would wrap round to zero. The work has to depend on the generations that
    // exist.
    doc->set_backup_count(std::numeric_limits<std::size_t>::max());
    doc->set_content(text("v1"));
    ASSERT_TRUE(doc->save());
    doc->set_content(text("v2"));
    ASSERT_TRUE(doc->save());
    EXPECT_EQ(read_bytes(backup_path(dir / "a.track", 1)), "v1");
    EXPECT_EQ(read_bytes(backup_path(dir / "a.track", 2)), "v0");
}

// The contents of generations 1..count of `path`, "-" for a missing one.
std::vector<std::string> generations(const fs::path& path, std::size_t count) {
    std::vector<std::string> out;
    // Generations are numbered from 1, the newest, so entry 0 of the result is generation 1.
    for (std::size_t g = 1; g <= count; ++g)
        out.push_back(fs::exists(backup_path(path, g)) ? read_bytes(backup_path(path, g)) : "-");
    return out;
}

TEST_F(DocumentTest, FailedSavesLeaveTheBackupGenerationsAsTheyWere) {
    const fs::path p = dir / "a.track";
    const std::string too_long(200, 'x');  // beyond the file size limit set below
    for (const std::size_t count : {1u, 2u, 3u}) {
        write_bytes(p, "v0");
        auto doc = Doc::open(p);
        ASSERT_TRUE(doc);
        doc->set_backup_count(count);
        // Four saves are more than the largest count, so every generation up to the count is
        // filled. For a count of 3 they hold v3, v2, v1.
        for (int i = 1; i <= 4; ++i) {
            doc->set_content(text("v" + std::to_string(i)));
            ASSERT_TRUE(doc->save());
        }
        // Reads one generation more than the count, to notice a backup pushed beyond the end.
        const std::vector<std::string> before = generations(p, count + 1);
        ASSERT_EQ(before[0], "v3") << count;
        {
            // The limit lives only in this block, so the save after it can write the same 200
            // characters.
            const FileSizeLimit limit(100);
            doc->set_content(text(too_long));
            // Repeated attempts matter: if each failure shifted the generations by one, ten of
            // them would push out every good backup.
            for (int attempt = 0; attempt < 10; ++attempt) {
                auto saved = doc->save();
                ASSERT_FALSE(saved) << count;
                EXPECT_EQ(saved.error().message(), "could not write file");
            }
        }
        EXPECT_EQ(generations(p, count + 1), before) << count;
        EXPECT_EQ(read_bytes(p), "v4");
        EXPECT_EQ(doc->saved_bytes(), "v4");
        EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});

        // The next save that succeeds rotates once.
        ASSERT_TRUE(doc->save());
        std::vector<std::string> after = before;
        // Builds the expected list. For a count of 2, the old v3, v2, - becomes v4, v3, v2, - and
        // is cut to v4, v3, and then the untouched entry beyond the count is put back.
        after.insert(after.begin(), "v4");
        after.resize(count);
        after.push_back(before[count]);  // beyond the count: untouched
        EXPECT_EQ(generations(p, count + 1), after) << count;
        fs::remove_all(data);
    }
}

TEST_F(DocumentTest, ASaveThatChangesNothingKeepsTheGenerations) {
    const fs::path p = dir / "a.track";
    write_bytes(p, "v0");
    auto doc = Doc::open(p);
    ASSERT_TRUE(doc);
    doc->set_backup_count(3);
    for (const char* content : {"v1", "v2"}) {
        doc->set_content(text(content));
        ASSERT_TRUE(doc->save());
    }
    // The file already holds v2. Were these saves to rotate, three copies of v2 would replace v1
    // and v0.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(doc->save());
    EXPECT_EQ(generations(p, 3), (std::vector<std::string>{"v1", "v0", "-"}));

    // What counts is the file on disk: someone else's change is backed up when the document
    // overwrites it, and the document's own bytes again are a change from it.
    write_bytes(p, "theirs");
    ASSERT_TRUE(doc->save());
    // v2 is not among the backups, because it was overwritten from outside and not by a save of
    // this document.
    EXPECT_EQ(generations(p, 3), (std::vector<std::string>{"theirs", "v1", "v0"}));
    EXPECT_EQ(read_bytes(p), "v2");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.track"});
}

TEST_F(DocumentTest, BackupsAreAsPrivateAsTheFile) {
    const fs::path p = dir / "a.track";
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        write_bytes(p, "old");
        // Sets the mode outright, so that the umask in force when the file was created does not
        // matter.
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        auto doc = Doc::open(p);
        ASSERT_TRUE(doc);
        // Uses the mode as text, such as 600, so that the content differs from `old` and the save
        // really makes a backup.
        doc->set_content(text(fmt::format("{:o}", mode)));
        ASSERT_TRUE(doc->save());
        EXPECT_EQ(read_bytes(backup_path(p, 1)), "old");
        // The backup takes its mode from the file it copies. A wider one would let others read the
        // old text of a private file.
        EXPECT_EQ(mode_of(backup_path(p, 1)), mode);
        EXPECT_EQ(mode_of(p), mode);
    }
    // Nothing but the generation itself is left in the backup folder.
    EXPECT_EQ(names_in(backup_path(p, 1).parent_path()), std::vector<std::string>{"a.track.1"});
}

TEST_F(DocumentTest, SavingThroughALinkKeepsTheLinkAndBacksUpUnderTheLinksPath) {
    fs::create_directory(dir / "real");
    const fs::path file = dir / "real" / "song.track";
    const fs::path link = dir / "song.track";
    write_bytes(file, "v0");
    // The target is relative, so it is resolved from the folder that holds the link.
    fs::create_symlink("real/song.track", link);

    auto doc = Doc::open(link);
    ASSERT_TRUE(doc);
    doc->set_backup_count(2);
    for (const char* content : {"v1", "v2"}) {
        doc->set_content(text(content));
        ASSERT_TRUE(doc->save());
        // Putting a new file in place at the link's own path would turn the link into a regular
        // file and leave the real one outdated.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "real/song.track");
        EXPECT_EQ(read_bytes(file), content);
    }
    EXPECT_EQ(doc->path(), link);
    // Backups go by the path the document was saved under, as given.
    EXPECT_EQ(generations(link, 2), (std::vector<std::string>{"v1", "v0"}));
    // The real file's path has a backup folder of its own, which must not appear.
    EXPECT_FALSE(fs::exists(backup_path(file, 1).parent_path()));
    EXPECT_EQ(entries(), (std::vector<std::string>{"real", "song.track"}));
    EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"song.track"});
}

// The history as texts, with the cursor and saved step.
struct HistoryState {
    std::vector<std::string> steps;
    std::size_t cursor;
    // Empty when no step in the history matches a save, as for a document that was never saved.
    std::optional<std::size_t> saved;
    friend bool operator==(const HistoryState&, const HistoryState&) = default;
    // Lets a failed comparison print the steps, cursor and saved step in place of raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const HistoryState& h) {
        for (const auto& s : h.steps) os << s << ' ';
        os << "cursor " << h.cursor << " saved ";
        return h.saved ? os << *h.saved : os << "none";
    }
};

// Takes a copy of the history, so tests can compare the whole state at once and see steps, cursor
// and saved step shift together.
HistoryState state(const Doc& doc) {
    HistoryState h{{}, doc.cursor(), doc.saved_step()};
    for (const auto& step : doc.history()) h.steps.push_back(step.text);
    return h;
}

class History : public TempFolderTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the next lines already write into its folder.
        TempFolderTest::SetUp();
        write_bytes(dir / "a.track", "A");
        auto opened = Doc::open(dir / "a.track");
        // A fatal failure in SetUp skips the test body, so the tests can use doc without checking
        // that it holds a value.
        ASSERT_TRUE(opened);
        doc.emplace(std::move(*opened));
    }
    // Edits, asks for a checkpoint and saves.
    void save_step(std::string content) {
        doc->set_content(text(std::move(content)));
        doc->checkpoint();
        // A failure here returns from this helper only. The calling test goes on and fails again
        // at its own comparisons.
        ASSERT_TRUE(doc->save());
        EXPECT_FALSE(doc->checkpoint_pending());
    }
    // Filled in SetUp, since the document can only be made once the file exists.
    std::optional<Doc> doc;
};

TEST_F(History, CheckpointedSavesRecordSteps) {
    // A save without a checkpoint records nothing but marks the cursor's step as saved.
    doc->set_content(text("B"));
    ASSERT_TRUE(doc->save());
    // The file now holds B while the only step is still A, so a saved step does not promise that
    // its text equals the file.
    EXPECT_EQ(state(*doc), (HistoryState{{"A"}, 0, 0}));

    save_step("C");
    save_step("D");
    EXPECT_EQ(state(*doc), (HistoryState{{"A", "C", "D"}, 2, 2}));
    // Unchanged content makes no new step.
    save_step("D");
    EXPECT_EQ(state(*doc), (HistoryState{{"A", "C", "D"}, 2, 2}));
}

TEST_F(History, UndoRedoAndANewStepDropsTheRedoSteps) {
    save_step("B");
    save_step("C");
    EXPECT_TRUE(doc->undo());
    EXPECT_TRUE(doc->undo());
    // The cursor is already at the oldest step, so undo reports false and the content stays A.
    EXPECT_FALSE(doc->undo());
    EXPECT_EQ(doc->content().text, "A");
    EXPECT_TRUE(doc->redo());
    EXPECT_EQ(doc->content().text, "B");
    // Undo and redo move the cursor and the content but not the saved mark: it stays on step 2, as
    // C is still what the file holds.
    EXPECT_EQ(state(*doc), (HistoryState{{"A", "B", "C"}, 1, 2}));

    // The saved step "C" is among the redo steps that the new step replaces: it is forgotten.
    doc->set_content(text("X"));
    doc->checkpoint();
    // Saving under the document's own path records the step just as save does.
    ASSERT_TRUE(doc->save_as(dir / "a.track"));
    EXPECT_EQ(state(*doc), (HistoryState{{"A", "B", "X"}, 2, 2}));
    EXPECT_FALSE(doc->redo());
}

TEST_F(History, TheLimitDropsTheOldestSteps) {
    doc->set_history_limit(3);
    save_step("B");
    save_step("C");
    save_step("D");
    // The fourth step makes A drop out. The cursor and saved step move down with the list, from
    // index 3 to 2.
    EXPECT_EQ(state(*doc), (HistoryState{{"B", "C", "D"}, 2, 2}));

    // A lower limit takes effect at the next recorded step.
    doc->set_history_limit(1);
    save_step("E");
    // Recording E removes B, C and D in one go, and both indexes end at 0.
    EXPECT_EQ(state(*doc), (HistoryState{{"E"}, 0, 0}));
    EXPECT_FALSE(doc->undo());
    EXPECT_FALSE(doc->is_modified());
}

}  // namespace
