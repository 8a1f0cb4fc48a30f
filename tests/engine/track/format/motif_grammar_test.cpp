/*
 * Checks the motif body grammar by feeding parse_motif vectors of text lines and comparing the
 * notes or the error that come back. The first test covers an accepted body, the second the exact
 * wording of failures, and the third the typed error beneath such a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track/format/motif_body.hpp"
#include "engine/track/format/motif_body_error.hpp"

namespace {

using song::note::Note;
using song::note::NoteSegment;
using track::format::parse_motif;
using Lines = std::vector<std::string>;

// Leaves the other fields at their defaults, so comparing whole notes also shows that parsing sets
// nothing the line did not ask for.
Note motif_note(float start, float pitch, float duration) {
    Note note;
    note.start = start;
    note.pitch = pitch;
    note.last_segment = NoteSegment::hold(duration);
    return note;
}

TEST(MotifBody, NotesKeepTheirWrittenOrder) {
    // The starts run 4, 0, -1, so any sorting would show; the empty line and the blank one produce
    // no note.
    const auto motif = parse_motif(Lines{"4 0 1", "", "0 2 0.5 \"la\"", "  pitch 0 0 linear, 1 2",
                                         "\tvolume 0 1, 1 0", "  ", "-1 7 2 repeat 2"});
    ASSERT_TRUE(motif.has_value()) << motif.error().message();

    // The word linear on the first pitch point lands on the segment towards the second, giving
    // target 2 over 0.5 with both flags false. Volume points without a curve word get true, true.
    Note sung = motif_note(0, 2, 0.5f);
    sung.text = "la";
    sung.last_segment = {2, 0.5f, false, false};
    sung.volume_curve = {{0, 1, true, true}, {1, 0, true, true}};
    Note repeated = motif_note(-1, 7, 2);
    repeated.pitch_repeat = 2;
    repeated.volume_repeat = 2;
    EXPECT_EQ(motif->notes, (std::vector<Note>{motif_note(4, 0, 1), sung, repeated}));
}

TEST(MotifBody, Messages) {
    struct Case {
        Lines lines;
        const char* message;
    };
    // Errors in a line's own content already name their line, so the wrapped message shows it
    // twice; errors about a misplaced or unknown indented line show it once.
    const Case cases[] = {
        {{"  pitch 0 0, 1 1"}, "line 1: indented curve without a preceding motif note"},
        {{"", "  note 1 skip"}, "line 2: indented motif line must be a 'pitch'/'volume' curve"},
        {{"0 0 1", "  trim 0 1"}, "line 2: indented motif line must be a 'pitch'/'volume' curve"},
        {{"0 0 1", "  pitch"}, "line 2: line 2: note curve needs points"},
        // A motif body has no directives: such a line fails on its start.
        {{"@tempo 100"}, "line 1: line 1: invalid number for start: '@tempo'"},
        {{"lead 0 0 1"}, "line 1: line 1: invalid number for start: 'lead'"},
        {{"0"}, "line 1: line 1: motif note needs pitch"},
        {{"0 0"}, "line 1: line 1: motif note needs duration"},
        {{"0 0 1", "", "0 0 1 loud"}, "line 3: line 3: unexpected note token 'loud'"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_motif(c.lines);
        ASSERT_FALSE(parsed.has_value()) << c.message;
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

TEST(MotifBody, ErrorsAreSectionAtWithTheirSource) {
    using track::multisong::motif::MotifBodyError;
    const auto parsed = parse_motif(Lines{"  volume 0 1"});
    ASSERT_FALSE(parsed.has_value());
    const auto* at = parsed.error().get_if<sectioned::ParseError::SectionAt>();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->line, 1u);
    ASSERT_NE(at->source.as<MotifBodyError>(), nullptr);
    EXPECT_EQ(at->source.as<MotifBodyError>()->kind(), MotifBodyError::Kind::CurveWithoutNote);
}

}  // namespace
