// Notes with pitch and volume curves rendered as first read and as read back from the text the
// writer makes of them: every sample the same.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track/format/layer_body.hpp"
#include "engine/track/format/motif_body.hpp"
#include "engine/track/player/render_layer.hpp"
#include "engine/track/serialize/layer_writer.hpp"
#include "engine/track/serialize/motif_writer.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"
#include "tests/engine/track/serialize/curve_notes.hpp"
#include "tests/engine/track/serialize/text_lines.hpp"

namespace {

using Lines = std::vector<std::string>;
using serialize_test::lines_of;

// Short beats keep the renders small.
const song::Tempo fast{960, 1, 0};

std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

song::note::Layer layer_of(const Lines& body) {
    auto layer = track::format::parse_layer(body);
    EXPECT_TRUE(layer.has_value()) << (layer ? "" : layer.error().message());
    return layer ? *layer : song::note::Layer{};
}

song::note::Layer reread(const song::note::Layer& layer) {
    std::string text;
    track::serialize::serialize_layer(layer, text);
    return layer_of(lines_of(text));
}

std::vector<song::note::Note> reread(const std::vector<song::note::Note>& notes) {
    track::multisong::Motif motif;
    motif.notes = notes;
    std::string text;
    track::serialize::serialize_motif(motif, text);
    auto again = track::format::parse_motif(lines_of(text));
    EXPECT_TRUE(again.has_value()) << text;
    return again ? again->notes : std::vector<song::note::Note>{};
}

// A sine with a short release, so that what sounds past a note's end is rendered too.
player_test::MapBank bank_with(std::vector<song::note::Note> motif) {
    const auto sounds = player_test::load("# Songs\n## x\n# Sounds\n## s\nsine 1\n@release 0.05\n");
    player_test::MapBank bank;
    bank.sounds["s"] = *sounds.bank->sound("s");
    bank.motifs["m"] = std::move(motif);
    return bank;
}

std::vector<float> render(song::note::Layer layer, const player_test::MapBank& bank) {
    layer.name = "a";
    auto out = track::player::render_layer(layer, bank, std::nullopt, fast);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? *out : std::vector<float>{};
}

// The layer's notes and motif "m", rendered as read and as read back from their written text.
void expect_renders_alike(Lines body, const Lines& motif_body) {
    body.push_back("motif m 12 s");
    SCOPED_TRACE(joined(body) + "# motif\n" + joined(motif_body));
    const auto motif = track::format::parse_motif(motif_body);
    ASSERT_TRUE(motif.has_value());
    const song::note::Layer read = layer_of(body);
    const std::vector<float> first = render(read, bank_with(motif->notes));
    const std::vector<float> again = render(reread(read), bank_with(reread(motif->notes)));
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == again);
}

TEST(WrittenNotes, RenderAsTheNotesFirstRead) {
    // Curves whose own spelling would read back as another path (0.001 after 0.3 is a step that
    // rounds, and the step to -1 after it then ends elsewhere): they are written as read.
    expect_renders_alike(
        {"s 0 0 4", "  pitch 0 0.3 linear, 0.7 0.001 linear, 0.6 -1 linear, 1 0.1 linear",
         "s 1 2 0.33333334", "  pitch 0 -1 ease-out, 0.125 0.001, 0.75 -0.7, 0.25 2 linear, 0.2 5",
         "  volume 0 0 linear, 0.5 1.5, 1 0.25"},
        {"0 0 1.5", "  pitch 0 0.3, 0.3 0.001, 0.25 -1, 1 0.3"});
    // A volume curve that comes close to a ramp without being one: its last point is still
    // sounding at the note's end, where the release starts.
    expect_renders_alike({"s 0 0 4", "  volume 0 1 linear, 1.0000001 0.5 linear"}, {"0 0 1"});

    const std::vector<std::string> lengths = {"1",          "1.5",         "0.25", "0.3",
                                              "0.33333334", "0.014583333", "2",    "0"};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        serialize_test::CurveNotes notes(seed, lengths);
        const Lines body = notes.layer_body(5);
        expect_renders_alike(body, notes.motif_body(3));
    }
}

// A curve whose first points share x 0 and value 0 keeps them all; the point kept has the next
// point's value, so it changes no sample: each note sounds as the same curve without it.
TEST(WrittenNotes, AFirstStretchOfNoLengthThatChangesNothingChangesNoSample) {
    struct Case {
        Lines with, without;
    };
    const Case cases[] = {
        {{"s 0 -9 1.5 volume 0.79", "  pitch 0 0 linear, 0 0 linear, 0 0, 1 0 linear"},
         {"s 0 -9 1.5 volume 0.79"}},
        {{"s 0 0 1", "  pitch 0 0 linear, 0 0 linear, 0.5 2, 1 0"},
         {"s 0 0 1", "  pitch 0 0 linear, 0.5 2, 1 0"}},
        {{"s 0 3 2 repeat 3", "  pitch 0 0, 0 0 linear, 0.5 -2, 1 1"},
         {"s 0 3 2 repeat 3", "  pitch 0 0 linear, 0.5 -2, 1 1"}},
        {{"s 0 3 0.3", "  pitch 0 0 ease-out, 0 0 ease-in, 0 0, 0.25 4 linear, 1 -1"},
         {"s 0 3 0.3", "  pitch 0 0, 0.25 4 linear, 1 -1"}},
    };
    const player_test::MapBank bank = bank_with({});
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.with));
        const song::note::Layer with = layer_of(c.with);
        ASSERT_EQ(with.notes.size(), 1u);
        EXPECT_GT(with.notes[0].pitch_curve().size(),
                  layer_of(c.without).notes[0].pitch_curve().size());
        const std::vector<float> sound = render(with, bank);
        ASSERT_FALSE(sound.empty());
        EXPECT_TRUE(sound == render(layer_of(c.without), bank));
        EXPECT_TRUE(sound == render(reread(with), bank));
    }
}

}  // namespace
