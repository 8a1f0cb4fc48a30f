// A layer's source must change with everything its samples depend on, and only with that: an
// edit elsewhere in the document leaves it equal (so a reload keeps the layer's place), while an
// edit to anything it uses, however indirectly, makes it differ (so stale checkpoints are never
// restored into a changed layer).

#include "engine/track/player/layer_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track/player/layer_stream.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace player_test {
namespace {

using track::player::LayerSource;
using track::player::LayerStream;

// `played` places a motif and a subtrack and uses a tuning, a wave and a reverb preset; `other`
// and `spare` are what it does not use.
const std::string document = R"(# Songs
## s
@layer played

# Waves
## bumpy
0 0
0.5 1
1 0

# Tunings
## just
1 9/8 5/4 4/3 3/2 5/3 15/8

# Reverb
## room
room_size 0.3
decay 0.6
mix 0.4

# Sounds
## organ
sine 0.6
octave 0.2
## wavy
wave@1 bumpy 1
## spare
sine 1

# Motifs
## figure
0 0 0.25
0.5 7 0.5

# Layers
## inner
wavy 0 3 1

## played
@tuning just
@effect reverb room
organ 0 0 1
motif figure 1 organ
subtrack inner 2

## other
spare 0 0 1
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

LayerSource source_of(const std::string& text, const song::Tempo& tempo = {120, 1.0f, 4},
                      const track::player::Params& params = {}) {
    Loaded loaded = load(text);
    auto stream =
        LayerStream::create(loaded.layer("played"), *loaded.bank, std::nullopt, tempo, params);
    EXPECT_TRUE(stream) << (stream ? "" : stream.error().message());
    if (!stream || stream->source() == nullptr) return {};
    return *stream->source();
}

TEST(LayerSource, EqualExactlyWhenNothingTheLayerUsesChanged) {
    const LayerSource before = source_of(document);
    struct Case {
        const char* name;
        std::string text;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"the same text", document, true},
        {"a layer it does not use", replaced(document, "spare 0 0 1", "spare 0 5 1"), true},
        {"a sound it does not use", replaced(document, "## spare\nsine 1", "## spare\nsine 0.5"),
         true},
        {"one of its notes", replaced(document, "organ 0 0 1", "organ 0 2 1"), false},
        {"the sound of its notes", replaced(document, "octave 0.2", "octave 0.3"), false},
        {"a motif it places", replaced(document, "0.5 7 0.5", "0.5 5 0.5"), false},
        {"a layer it places", replaced(document, "wavy 0 3 1", "wavy 0 4 1"), false},
        {"a wave of a sound of a layer it places", replaced(document, "0.5 1\n", "0.5 0.8\n"),
         false},
        {"its tuning", replaced(document, "1 9/8 5/4", "1 10/9 5/4"), false},
        {"its reverb preset", replaced(document, "decay 0.6", "decay 0.7"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(source_of(c.text) == before, c.equal) << c.name;
    EXPECT_FALSE(source_of(document, {90, 1.0f, 4}) == before) << "another tempo";
    EXPECT_FALSE(source_of(document, {120, 1.0f, 4}, {{"open", 0.5f}}) == before)
        << "other parameters";
}

}  // namespace
}  // namespace player_test
