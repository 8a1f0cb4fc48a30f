/*
 * Checks how import lines are read, how their paths resolve, and how imported documents are merged
 * into the one that names them. The plain tests call the parsing and path functions directly. The
 * fixture tests write small documents to a temporary folder, and load() parses the root and
 * resolves its imports into that same document through a loader that records reads and skips.
 * Those records persist for the whole test, so counts must be checked before a second load adds to
 * them. The last resolution test swaps in a loader backed by a map, to see the exact calls and
 * refresh flags.
 */
#include "sectioned/imports.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "sectioned/source_loader.hpp"
#include "tests/sectioned/toy_sections.hpp"

namespace {

namespace fs = std::filesystem;
using sectioned::Import;
using sectioned::ParseError;
using sectioned::SkippedImport;
using sectioned::SkipReason;
using testing::ElementsAre;
using toy::names;

TEST(ParseImports, ReadsPathAliasAndRefresh) {
    struct Case {
        std::string line;
        // Empty when the line must not be taken as an import at all.
        std::optional<Import> import;
    };
    // The keyword has to start the line in lower case, with a plain space right after it, so a
    // leading space or a tab gives no import. After the path any white space separates words, even
    // a no-break space. The last alias wins: "as x refresh as y" gives y and keeps the refresh,
    // while a trailing "as" with no word clears the alias set before it. Unknown words such as
    // "foo" are passed over.
    const Case cases[] = {
        {"@import drums.track as d refresh", Import{"drums.track", "d", true}},
        {"@import   a.track", Import{"a.track", {}, false}},
        {"@import a.track\u00A0refresh", Import{"a.track", {}, true}},
        {"@import a.track as", Import{"a.track", {}, false}},
        {"@import a.track as x refresh as y", Import{"a.track", "y", true}},
        {"@import a.track as x as", Import{"a.track", {}, false}},
        {"@import a.track foo", Import{"a.track", {}, false}},
        {"@import std:drums", Import{"std:drums", {}, false}},
        {"@import", {}},
        {"@import ", {}},
        {"@import    \t ", {}},
        {" @import a.track", {}},
        {"@import\ta.track", {}},
        {"@Import a.track", {}},
        {"@importa.track", {}},
    };
    for (const Case& c : cases) {
        const auto got = sectioned::parse_imports(std::vector<std::string>{c.line});
        if (c.import)
            EXPECT_THAT(got, ElementsAre(*c.import)) << c.line;
        else
            EXPECT_TRUE(got.empty()) << c.line;
    }
    // Several lines give their imports in the order written, and other lines between them do not
    // matter.
    const std::vector<std::string> lines = {"@import b", "@tempo 1", "", "@import a as x"};
    EXPECT_THAT(sectioned::parse_imports(lines),
                ElementsAre(Import{"b", {}, false}, Import{"a", "x", false}));
}

TEST(ImportPaths, SchemesAndUrls) {
    EXPECT_TRUE(sectioned::has_scheme("std:drums"));
    EXPECT_TRUE(sectioned::has_scheme("C:\\x.track"));
    EXPECT_TRUE(sectioned::has_scheme("https://h/x"));
    // The colon comes after a slash here, so it belongs to a file name and is no scheme. A drive
    // letter, by contrast, does count as one, which keeps such a path from being joined to a
    // folder.
    EXPECT_FALSE(sectioned::has_scheme("sub/a:b.track"));
    EXPECT_FALSE(sectioned::has_scheme("a.track"));
    EXPECT_TRUE(sectioned::is_url("x://"));
    EXPECT_FALSE(sectioned::is_url("std:drums"));
}

TEST(ImportPaths, ResolveAgainstTheImportingDirectory) {
    struct Case {
        std::optional<fs::path> base;
        std::string import;
        fs::path resolved;
    };
    // A relative import without a scheme is joined to the base, and the result is not normalised:
    // "rel" and "../a.track" give "rel/../a.track". Schemes and absolute paths ignore the base,
    // and without a base the import stays as written. Slashes at the end of a URL base are dropped
    // before one is added, so "lib//" and "b.track" give "lib/b.track".
    const Case cases[] = {
        {"/music/sub", "b.track", "/music/sub/b.track"},
        {"/music", "sub/a.track", "/music/sub/a.track"},
        {"rel", "../a.track", "rel/../a.track"},
        {"/music", "std:drums", "std:drums"},
        {"/music", "https://h.example/a.track", "https://h.example/a.track"},
        {"/music", "C:\\x.track", "C:\\x.track"},
        {"/music", "/abs/a.track", "/abs/a.track"},
        {std::nullopt, "a.track", "a.track"},
        {"https://h.example/lib//", "b.track", "https://h.example/lib/b.track"},
        {"https://h.example/lib", "sub/b.track", "https://h.example/lib/sub/b.track"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sectioned::resolve_import_path(c.base, c.import), c.resolved) << c.import;
}

// Track-like documents in a real temporary folder, loaded with the standard loader. Reads and
// skips are recorded.
class ImportFiles : public testing::Test {
protected:
    // The process id and the test name keep tests that run in parallel out of each other's folder.
    // Removing the folder first clears what an aborted run with the same id may have left.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               fmt::format("sectioned-{}-{}", ::getpid(),
                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates parent folders as needed, so names like "sub/a.track" work. Binary mode keeps the
    // bytes exactly as given, and the temporary stream is closed at the end of its statement, so
    // the file is complete when the path is returned.
    fs::path write(const std::string& name, std::string_view text) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The callbacks capture this, so the loader must not outlive the fixture. "std:kit" is the one
    // name the lookup knows.
    sectioned::Loader loader() {
        const auto lookup = [](std::string_view name) -> std::optional<std::string> {
            if (name == "std:kit") return "# Meta\n@title Kit\n# Shapes\n## std_shape\n7\n";
            return std::nullopt;
        };
        const auto reader = [this](const fs::path& path) {
            // Recorded before the read is tried, so failed reads count too.
            reads_.push_back(path);
            return sectioned::read_text_file(path);
        };
        return sectioned::make_loader(lookup, reader,
                                      [this](const SkippedImport& s) { skipped_.push_back(s); });
    }

    // Reads the root directly rather than through the loader, so it does not appear in reads_
    // unless some document imports it. The strict flag goes to both the parse and the resolution.
    // Imports resolve against the root's own folder.
    std::expected<toy::Document, ParseError> load(const std::string& name, bool strict = false) {
        const fs::path path = dir_ / name;
        auto text = sectioned::read_text_file(path);
        EXPECT_TRUE(text) << path;
        auto doc = toy::Document::parse_with(text.value_or(""), strict);
        if (!doc) return doc;
        // Works on the document in place: after success doc holds the merged items, after failure
        // only the error is handed on.
        auto resolved = toy::Document::resolve_imports_with_strictness(*doc, path.parent_path(),
                                                                       false, strict, loader());
        if (!resolved) return std::unexpected(resolved.error());
        return doc;
    }

    fs::path dir_;
    std::vector<fs::path> reads_;
    std::vector<SkippedImport> skipped_;
};

TEST_F(ImportFiles, NestedImportsResolveAgainstTheirOwnFolderDepthFirst) {
    write("root.track", "@import sub/a.track\n@import c.track\n# Shapes\n## own\n1\n");
    write("sub/a.track", "@import b.track\n@import ../c.track\n# Shapes\n## a\n2\n");
    write("sub/b.track", "# Shapes\n## b\n3\n");
    // Stands where b.track would be found if the import in sub/a.track were resolved against the
    // root's folder instead of its own.
    write("b.track", "# Shapes\n## decoy\n0\n");
    write("c.track", "# Shapes\n## c\n4\n## own\n9\n");

    const auto doc = load("root.track");
    ASSERT_TRUE(doc) << doc.error().message();
    const auto& items = doc->sections.shapes.items;
    // The root's items come first, then a, then b from a's own import, then c. The second "own",
    // from c.track, collides with the root's and is dropped because no alias was given.
    EXPECT_THAT(names(doc->sections.shapes), ElementsAre("own", "a", "b", "c"));
    EXPECT_EQ(items[0].value.points, std::vector<int>{1});
    EXPECT_EQ(items[0].origin, std::nullopt);
    EXPECT_EQ(items[1].origin, dir_ / "sub/a.track");
    EXPECT_EQ(items[2].origin, dir_ / "sub/b.track");
    // The origin keeps the spelling by which the file was first reached. That was through
    // sub/a.track, before the root's own import of c.track had its turn.
    EXPECT_EQ(items[3].origin, dir_ / "sub/../c.track");
    EXPECT_EQ(reads_.size(), 3u);  // c.track once, though two documents import it
    EXPECT_TRUE(skipped_.empty());
}

TEST_F(ImportFiles, OneFileByTwoSpellingsIsLoadedOnce) {
    write("lib/a.track", "# Shapes\n## a\n1\n");
    // Relative, dotted and absolute spellings of one existing file. They count as the same import,
    // so the second alias does not bring in another copy.
    write("root.track", "@import lib/a.track as x\n@import ./lib/../lib/a.track as y\n@import " +
                            (dir_ / "lib/a.track").string() + "\n");
    const auto doc = load("root.track");
    ASSERT_TRUE(doc);
    EXPECT_THAT(names(doc->sections.shapes), ElementsAre("a"));
    EXPECT_EQ(reads_.size(), 1u);
}

TEST_F(ImportFiles, CyclesEndSilently) {
    write("root.track", "@import a.track\n# Shapes\n## r\n");
    write("a.track", "@import b.track\n# Shapes\n## a\n");
    write("b.track", "@import a.track\n@import root.track\n# Shapes\n## b\n");
    const auto doc = load("root.track");
    ASSERT_TRUE(doc);
    // The root is not in the visited set, so b reads it once more; its items collide.
    EXPECT_THAT(names(doc->sections.shapes), ElementsAre("r", "a", "b"));
    // The reads are a, b and the root. The import of a in b, and again in the root's second pass,
    // finds a already visited, which ends the cycle.
    EXPECT_EQ(reads_.size(), 3u);
}

TEST_F(ImportFiles, SelfImportAddsNothingWithoutAliasAndQualifiedCopiesWithOne) {
    const std::string body = "# Shapes\n## x\n1\n# Voices\n## v\nshape x\nwith other\n";
    write("plain.track", "@import plain.track\n" + body);
    const auto plain = load("plain.track");
    ASSERT_TRUE(plain);
    EXPECT_THAT(names(plain->sections.shapes), ElementsAre("x"));
    EXPECT_THAT(names(plain->sections.voices), ElementsAre("v"));
    // The import reads the file once. The import line inside that copy names a file already
    // visited, so it is not read again.
    EXPECT_EQ(reads_.size(), 1u);

    write("aliased.track", "@import aliased.track as me\n" + body);
    const auto aliased = load("aliased.track");
    ASSERT_TRUE(aliased);
    EXPECT_THAT(names(aliased->sections.shapes), ElementsAre("x", "me::x"));
    EXPECT_THAT(names(aliased->sections.voices), ElementsAre("v", "me::v"));
    // The copy's reference to x follows the renamed shape, me::x. The name "other" belongs to
    // nothing in the imported document and is left alone.
    EXPECT_EQ(aliased->sections.voices.items[1].value, (toy::Voice{"me::v", "me::x", {"other"}}));
}

TEST_F(ImportFiles, AliasQualifiesCollisionsAndTheirReferences) {
    write("kit.track",
          "# Meta\n@title Kit\n# Other\n## o\n"
          "# Shapes\n## kick\n2\n## snare\n3\n# Voices\n## lead\nshape kick\nwith snare\n");
    const std::string own =
        "# Meta\n@title Root\n# Shapes\n## kick\n1\n# Voices\n## main\nshape kick\n";

    write("plain.track", "@import kit.track\n" + own);
    const auto plain = load("plain.track");
    ASSERT_TRUE(plain);
    EXPECT_THAT(names(plain->sections.shapes), ElementsAre("kick", "snare"));
    EXPECT_EQ(plain->sections.shapes.get("kick")->points, std::vector<int>{1});
    // Without an alias the imported kick is dropped, so the imported voice now refers to the
    // root's kick, whose points are 1 and not 2.
    EXPECT_EQ(plain->sections.voices.get("lead")->shape, "kick");

    write("aliased.track", "@import kit.track as d\n" + own);
    const auto aliased = load("aliased.track");
    ASSERT_TRUE(aliased);
    // The alias is applied just to names that collide: kick becomes d::kick, while snare keeps its
    // name.
    EXPECT_THAT(names(aliased->sections.shapes), ElementsAre("kick", "d::kick", "snare"));
    EXPECT_EQ(aliased->sections.shapes.get("d::kick")->points, std::vector<int>{2});
    // References inside the import follow the rename, so lead still gets the kick it was written
    // for. The root's own voice main, checked below, keeps pointing at the root's kick.
    EXPECT_EQ(aliased->sections.voices.get("lead")->shape, "d::kick");
    EXPECT_EQ(aliased->sections.voices.get("lead")->with, std::vector<std::string>{"snare"});
    EXPECT_EQ(aliased->sections.voices.get("main")->shape, "kick");

    // What an import carries besides its sections stays out of the importing document.
    EXPECT_EQ(aliased->meta.title, "Root");
    EXPECT_TRUE(aliased->unknown.empty());
}

TEST_F(ImportFiles, UnreadableImportsAreSkippedAndTheLoadGoesOn) {
    write("bad.track", "# Shapes\n## \xFF\n");
    fs::create_directories(dir_ / "folder.track");
    write("good.track", "# Shapes\n## good\n");
    // Grows an empty file to one byte over the limit without writing any text.
    fs::resize_file(write("huge.track", ""), sectioned::max_document_bytes + 1);
    write("root.track",
          "@import missing.track\n@import folder.track\n@import bad.track\n@import huge.track\n"
          "@import https://h.example/x.track\n@import std:nope\n@import std:kit\n"
          "@import good.track\n");
    const auto doc = load("root.track");
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_THAT(names(doc->sections.shapes), ElementsAre("std_shape", "good"));
    EXPECT_EQ(doc->sections.shapes.items[0].origin, fs::path("std:kit"));

    // Has to be an assertion that stops the test, since the loop below indexes a table of six
    // entries with i, and skipped_[4] is read after it.
    ASSERT_EQ(skipped_.size(), 6u);
    // In the order of the import lines in root.track. The five recorded reads are the missing
    // file, the folder, the bad text, the huge file and good.track.
    const std::pair<SkipReason, std::string> expected[] = {
        {SkipReason::Unreadable, "No such file or directory"},
        {SkipReason::Unreadable, "Is a directory"},
        {SkipReason::Unreadable, "stream did not contain valid UTF-8"},
        {SkipReason::Unreadable, "larger than 64 MiB"},
        {SkipReason::NotFetched, ""},
        {SkipReason::UnknownStd, ""},
    };
    for (std::size_t i = 0; i < skipped_.size(); ++i) {
        EXPECT_EQ(skipped_[i].reason, expected[i].first) << i;
        EXPECT_EQ(skipped_[i].error ? skipped_[i].error->message() : "", expected[i].second) << i;
    }
    EXPECT_EQ(skipped_[4].path, fs::path("https://h.example/x.track"));
    EXPECT_EQ(reads_.size(), 5u);  // never the URL or the std: names
}

TEST_F(ImportFiles, NestedErrorsNameEveryImportOutermostFirst) {
    write("root.track", "@import a.track\n@import later.track\n");
    write("a.track", "@import sub/b.track\n");
    write("sub/b.track", "# Shapes\n## s\n1\n2\n3\nx\n");
    write("later.track", "# Shapes\n## later\n");
    const auto doc = load("root.track");
    ASSERT_FALSE(doc);
    EXPECT_EQ(
        doc.error().message(),
        fmt::format("in import {0}/a.track: in import {0}/sub/b.track: line 6: not a number: x",
                    dir_.string()));
    // Two import levels, the line error and the number error beneath it.
    EXPECT_EQ(common::chain_length(doc.error()), 4);
    EXPECT_EQ(reads_.size(), 2u);  // the first failure ends the resolution
}

TEST_F(ImportFiles, ImportsNestDeepestToTheBoundAndNoFurther) {
    // root -> c1 -> c2 -> ... -> cN, each with a shape of its own.
    for (const std::size_t levels :
         {sectioned::max_import_depth, sectioned::max_import_depth + 1}) {
        // Keeps the files of the two rounds apart, as both are written to the same folder.
        const std::string prefix = fmt::format("d{}_", levels);
        write(prefix + "root.track", fmt::format("@import {}1.track\n", prefix));
        for (std::size_t i = 1; i <= levels; ++i) {
            const std::string next =
                i < levels ? fmt::format("@import {}{}.track\n", prefix, i + 1) : "";
            write(fmt::format("{}{}.track", prefix, i),
                  fmt::format("{}# Shapes\n## s{}\n", next, i));
        }
        const auto doc = load(prefix + "root.track");
        if (levels == sectioned::max_import_depth) {
            ASSERT_TRUE(doc) << doc.error().message();
            // The root has no shape of its own, so there is one item for each level.
            EXPECT_EQ(doc->sections.shapes.items.size(), levels);
        } else {
            ASSERT_FALSE(doc);
            // Names just the file that goes too deep, here the last of the chain, and not the
            // imports leading to it, unlike an error found inside a nested document.
            EXPECT_EQ(doc.error().message(),
                      fmt::format("in import {}/{}{}.track: imports nested more than 64 deep",
                                  dir_.string(), prefix, levels));
        }
    }
}

TEST_F(ImportFiles, StrictModeChecksEveryPreamble) {
    write("a.track", "@tempo 120\n\n# Shapes\n## a\n");
    write("loose.track", "@tempo 120\nsome words\n# Shapes\n## l\n");
    write("root.track", "@import a.track\n@import loose.track\n");
    const auto relaxed = load("root.track");
    ASSERT_TRUE(relaxed);
    EXPECT_THAT(names(relaxed->sections.shapes), ElementsAre("a", "l"));

    // The preamble of a.track holds an '@' line and a blank one, so it passes; the failure comes
    // from the words in loose.track, and the message names that import.
    const auto strict = load("root.track", true);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message(), fmt::format("in import {}/loose.track: line outside any "
                                                    "section: some words",
                                                    dir_.string()));

    // Parsed without strictness and then resolved with it: the resolution checks the preamble of
    // the document it is given as well. The message has no "in import" part because the line is in
    // the root itself.
    auto doc = toy::Document::parse_with("@import a.track\nnote\n", false);
    ASSERT_TRUE(doc);
    const auto result =
        toy::Document::resolve_imports_with_strictness(*doc, dir_, false, true, loader());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "line outside any section: note");
}

// Imports served from memory: refresh flags and documents that came from a URL.
TEST(ImportResolution, RefreshFlagsAndUrlBases) {
    const std::map<std::string, std::string> texts = {
        {"https://h.example/lib/a.track", "@import b.track\n# Shapes\n## a\n"},
        {"https://h.example/lib/b.track", "@import c.track refresh\n# Shapes\n## b\n"},
        {"https://h.example/lib/c.track", "# Shapes\n## c\n"},
        {"d.track", "# Shapes\n## d\n"},
    };
    std::vector<std::pair<std::string, bool>> calls;
    // Stands in for the file loader: it notes each path with its refresh flag and returns nothing
    // for a path it does not know.
    const sectioned::Loader loader = [&](const fs::path& path,
                                         bool refresh) -> std::optional<std::string> {
        calls.emplace_back(path.string(), refresh);
        const auto it = texts.find(path.string());
        if (it == texts.end()) return std::nullopt;
        return it->second;
    };
    for (const bool refresh_all : {false, true}) {
        calls.clear();
        // Parsed anew in each round, because resolving adds the imported items to the document.
        auto doc = toy::Document::parse_with(
            "@import https://h.example/lib/a.track refresh\n@import d.track\n", false);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(toy::Document::resolve_imports_with_strictness(*doc, std::nullopt, refresh_all,
                                                                   false, loader));
        EXPECT_THAT(names(doc->sections.shapes), ElementsAre("a", "b", "c", "d"));
        const bool all = refresh_all;
        // A refresh belongs to its own import line and is not passed down: a is refreshed, but b,
        // which a imports, gets the flag of the whole run, and c is refreshed again by the line in
        // b. The plain names b.track and c.track resolve against the URL of the document that
        // imports them.
        EXPECT_THAT(calls,
                    ElementsAre(std::pair<std::string, bool>{"https://h.example/lib/a.track", true},
                                std::pair<std::string, bool>{"https://h.example/lib/b.track", all},
                                std::pair<std::string, bool>{"https://h.example/lib/c.track", true},
                                std::pair<std::string, bool>{"d.track", all}));
    }
}

TEST(ImportPaths, CacheKeyIsCanonicalForExistingFiles) {
    const fs::path here = fs::current_path();
    // A path with a scheme is kept as it is, even with ".." in it, and so is the path of a file
    // that does not exist. What exists becomes canonical, which lets different spellings share one
    // key.
    EXPECT_EQ(sectioned::cache_key("https://h.example/../a.track"),
              fs::path("https://h.example/../a.track"));
    EXPECT_EQ(sectioned::cache_key("std:drums"), fs::path("std:drums"));
    EXPECT_EQ(sectioned::cache_key("no/such/file.track"), fs::path("no/such/file.track"));
    EXPECT_EQ(sectioned::cache_key("."), fs::canonical(here));
}

}  // namespace
