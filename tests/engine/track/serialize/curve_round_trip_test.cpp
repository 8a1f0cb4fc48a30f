// Notes with pitch and volume curves through the writer and back: the written text reads back as
// notes that sound the same and write the same text again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/track/format/layer_body.hpp"
#include "engine/track/format/motif_body.hpp"
#include "engine/track/serialize/layer_writer.hpp"
#include "engine/track/serialize/motif_writer.hpp"
#include "tests/engine/track/serialize/curve_notes.hpp"
#include "tests/engine/track/serialize/text_lines.hpp"

namespace {

using song::WavePoint;
using song::note::Note;
using Lines = std::vector<std::string>;
using serialize_test::lines_of;

struct LayerBody {
    static auto parse(const Lines& lines) { return track::format::parse_layer(lines); }
    static std::string write(const song::note::Layer& layer) {
        std::string out;
        track::serialize::serialize_layer(layer, out);
        return out;
    }
    static const std::vector<Note>& notes(const song::note::Layer& layer) { return layer.notes; }
};

struct MotifBody {
    static auto parse(const Lines& lines) { return track::format::parse_motif(lines); }
    static std::string write(const track::multisong::Motif& motif) {
        std::string out;
        track::serialize::serialize_motif(motif, out);
        return out;
    }
    static const std::vector<Note>& notes(const track::multisong::Motif& m) { return m.notes; }
};

// Equal as the writer spells them: -0 and 0 alike, every not-a-number alike.
bool alike(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool alike(const std::vector<WavePoint>& a, const std::vector<WavePoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!alike(a[i].x, b[i].x) || !alike(a[i].y, b[i].y) || a[i].ease_in != b[i].ease_in ||
            a[i].ease_out != b[i].ease_out)
            return false;
    return true;
}

// How often a curve plays over the note: 0 and 1 both mean once.
std::uint32_t plays(std::uint32_t repeat) {
    return repeat < 2 ? 1 : repeat;
}

// Everything a note is rendered from: its pitch curve (the voice follows it), its length, its
// volume curve and every other field. Only the spelling of the path may differ.
void expect_sounds_alike(const Note& read, const Note& reread, const std::string& text) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(alike(read.pitch_curve(), reread.pitch_curve()));
    EXPECT_TRUE(alike(read.duration(), reread.duration()))
        << read.duration() << " " << reread.duration();
    EXPECT_TRUE(alike(read.volume_curve, reread.volume_curve));
    EXPECT_EQ(read.sound, reread.sound);
    EXPECT_TRUE(alike(read.start, reread.start));
    EXPECT_TRUE(alike(read.pitch, reread.pitch));
    EXPECT_TRUE(alike(read.volume, reread.volume));
    EXPECT_EQ(read.text, reread.text);
    EXPECT_EQ(read.text_apostrophe, reread.text_apostrophe);
    EXPECT_EQ(read.arpeggio, reread.arpeggio);
    EXPECT_TRUE(alike(read.arpeggio_rate, reread.arpeggio_rate));
    EXPECT_EQ(plays(read.pitch_repeat), plays(reread.pitch_repeat));
    EXPECT_EQ(plays(read.volume_repeat), plays(reread.volume_repeat));
}

// Read, write, read and write again: the second text is the first, the notes read back sound
// as the notes first read, and reading the text a third time gives the second notes exactly.
template <class Body>
void expect_fixed_point(const Lines& body) {
    std::string joined;
    for (const std::string& line : body) joined += line + "\n";
    SCOPED_TRACE(joined);
    const auto first = Body::parse(body);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    const std::string text = Body::write(*first);
    const auto second = Body::parse(lines_of(text));
    ASSERT_TRUE(second.has_value()) << text << second.error().message();
    const std::string again = Body::write(*second);
    EXPECT_EQ(again, text);

    const std::vector<Note>& read = Body::notes(*first);
    const std::vector<Note>& reread = Body::notes(*second);
    ASSERT_EQ(read.size(), reread.size()) << text;
    for (std::size_t i = 0; i < read.size(); ++i) expect_sounds_alike(read[i], reread[i], text);

    const auto third = Body::parse(lines_of(again));
    ASSERT_TRUE(third.has_value());
    const std::vector<Note>& last = Body::notes(*third);
    ASSERT_EQ(last.size(), reread.size());
    for (std::size_t i = 0; i < last.size(); ++i) {
        // Not-a-number compares unequal to itself: such a path can only be compared as written.
        if (std::isnan(reread[i].duration()))
            expect_sounds_alike(reread[i], last[i], again);
        else
            EXPECT_EQ(reread[i], last[i]) << again;
    }
}

TEST(CurveRoundTrip, GeneratedNotesAreWrittenAsAFixedPointThatSoundsTheSame) {
    const std::vector<std::string> lengths = {"1",   "1.5", "0.25",       "3",           "0.3",
                                              "2.5", "96",  "0.33333334", "0.014583333", "0"};
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        serialize_test::CurveNotes notes(seed, lengths);
        expect_fixed_point<LayerBody>(notes.layer_body(6));
        expect_fixed_point<MotifBody>(notes.motif_body(6));
        if (HasFailure()) return;
    }
}

// Lengths no curve keeps when laid (a negative length, one beyond every finite value, not a
// number) still come back as they were written.
TEST(CurveRoundTrip, LengthsNoCurveFitsInAreKeptToo) {
    const std::vector<std::string> lengths = {"-1", "-0.3", "inf", "-inf", "nan", "0", "-0"};
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        serialize_test::CurveNotes notes(seed, lengths);
        expect_fixed_point<LayerBody>(notes.layer_body(4));
        if (HasFailure()) return;
    }
}

// The first writing of a curve: its canonical spelling where that reads back as the same path,
// the curve as written where the path's own curve would lay another one.
TEST(CurveRoundTrip, FirstWriting) {
    struct Case {
        const char* what;
        Lines body;
        const char* written;
    };
    const Case cases[] = {
        {"points at x 0 that change nothing all stay",
         {"piano 0 -9 1.5 volume 0.79", "  pitch 0 0 linear, 0 0 linear, 0 0, 1 0 linear"},
         "piano 0 -9 1.5 volume 0.79\n  pitch 0 0 linear, 0 0 linear, 0 0, 1 0 linear\n"},
        {"a flat start of no length before a jump",
         {"s 0 0 2", "  pitch 0 0 ease-in, 0 0 linear, 0 3, 1 3 ease"},
         "s 0 0 2\n  pitch 0 0 ease-in, 0 0 linear, 0 3, 1 3 linear\n"},
        {"a jump at the start is the first value",
         {"s 0 0 2", "  pitch 0 0, 0 3 linear, 1 3"},
         "s 0 0 2\n  pitch 0 3 linear, 1 3 linear\n"},
        {"a late first point",
         {"s 0 0 2", "  pitch 0.5 0, 1 2"},
         "s 0 0 2\n  pitch 0 0, 0.5 0, 1 2 linear\n"},
        {"a jump inside",
         {"s 0 0 2", "  pitch 0 0 linear, 0.5 2 linear, 0.5 -1 linear, 1 0"},
         "s 0 0 2\n  pitch 0 0 linear, 0.5 2 linear, 0.5 -1 linear, 1 0 linear\n"},
        {"out of order",
         {"s 0 0 1", "  pitch 0 0, 0.75 2 linear, 0.25 -1 linear, 1 0"},
         "s 0 0 1\n  pitch 0 0, 0.75 2 linear, 0.25 -1 linear, 1 0 linear\n"},
        {"a last point beyond 1 lengthens the note",
         {"s 0 0 2", "  pitch 0 0, 2 4"},
         "s 0 0 4 glide 4\n"},
        {"a note of no length",
         {"s 0 0 0", "  pitch 0 0, 0.5 3, 1 5"},
         "s 0 0 0\n  pitch 0 3, 0 5 linear\n"},
        {"steps that round are kept as written",
         {"s 0 0 4", "  pitch 0 0.5, 0.5 0.001, 1 -1"},
         "s 0 0 4\n  pitch 0 0.5, 0.5 0.001, 1 -1\n"},
        {"steps that round, several lengths",
         {"s 0 0 0.3", "  pitch 0 0.5, 0.25 0.001, 0.9 -1 ease-in, 1 2"},
         "s 0 0 0.3\n  pitch 0 0.5, 0.25 0.001, 0.9 -1 ease-in, 1 2\n"},
        {"with the length it was laid over, which its stretches do not sum back to",
         {"s 0 0 0.7", "  pitch 0 2, 0.25 0, 0.7 0"},
         "s 0 0 0.7\n  pitch 0 2, 0.25 0, 0.7 0\n"},
        {"a volume curve close to a ramp keeps its line",
         {"s 0 0 1", "  volume 0 1 linear, 1.0000001 0.5 linear"},
         "s 0 0 1\n  volume 0 1 linear, 1.0000001 0.5 linear\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layer = track::format::parse_layer(c.body);
        ASSERT_TRUE(layer.has_value()) << layer.error().message();
        EXPECT_EQ(LayerBody::write(*layer), c.written);
        expect_fixed_point<LayerBody>(c.body);
    }
}

}  // namespace
