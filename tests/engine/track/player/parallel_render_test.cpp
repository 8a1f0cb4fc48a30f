#include "engine/track/player/parallel_render.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using player_test::MapBank;
using player_test::note;
using track::player::build_mixer_from;
using track::player::render_layers_threaded;
using track::player::RenderedLayers;

const song::Tempo tempo120{120, 1, 0};

song::note::Layer layer_of(const std::string& name, std::vector<song::note::Note> notes) {
    song::note::Layer layer = song::note::Layer::make(name);
    layer.notes = std::move(notes);
    return layer;
}

std::vector<bool> rendered_mask(const RenderedLayers& rendered) {
    std::vector<bool> mask;
    for (const auto& buffer : rendered) mask.push_back(buffer.has_value());
    return mask;
}

TEST(RenderLayersThreaded, TheFirstErrorInLayerOrderWins) {
    MapBank bank;
    std::vector<song::note::Layer> layers = {layer_of("l0", {note("zero", 0, 0, 1)}),
                                             layer_of("l1", {note("sine", 0, 0, 1)}),
                                             layer_of("l2", {note("two", 0, 0, 1)})};
    auto both = render_layers_threaded(layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message(), "unknown sound 'zero'");

    layers[0] = layer_of("l0", {note("sine", 0, 0, 1)});
    auto last = render_layers_threaded(layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().message(), "unknown sound 'two'");

    layers.pop_back();
    auto good = render_layers_threaded(layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 2u);
    EXPECT_EQ(*(*good)[0], *(*good)[1]);
}

TEST(RenderLayersThreaded, MuteAndSoloActOnlyWhenHonoured) {
    MapBank bank;
    std::vector<song::note::Layer> layers;
    for (const char* name : {"muted", "solo1", "plain", "solo2"})
        layers.push_back(layer_of(name, {note("sine", 0, 0, 1)}));
    layers[0].mute = true;
    layers[1].solo = true;
    layers[3].solo = true;

    auto honoured = render_layers_threaded(layers, bank, std::nullopt, tempo120, {}, true);
    ASSERT_TRUE(honoured);
    EXPECT_THAT(rendered_mask(*honoured), testing::ElementsAre(false, true, false, true));
    auto ignored = render_layers_threaded(layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_TRUE(ignored);
    EXPECT_THAT(rendered_mask(*ignored), testing::ElementsAre(true, true, true, true));

    for (auto& layer : layers) layer.mute = true;
    auto silent = render_layers_threaded(layers, bank, std::nullopt, tempo120, {}, true);
    ASSERT_TRUE(silent);
    EXPECT_THAT(rendered_mask(*silent), testing::ElementsAre(false, false, false, false));
    const auto setup = build_mixer_from(layers, {}, std::move(*silent), tempo120, 0, {});
    EXPECT_TRUE(setup.layers.empty());
    EXPECT_TRUE(setup.volumes.empty());
    EXPECT_THAT(setup.slots, testing::Each(std::nullopt));
}

TEST(BuildMixerFrom, SlotsVolumesAndBindings) {
    std::vector<song::note::Layer> layers(5);
    layers[0].volume = 0.5f;
    layers[2].volume_binding = song::note::VolumeBinding{"missing", 2};
    layers[3].volume_binding = song::note::VolumeBinding{"level", 2};
    layers[4].volume_binding = song::note::VolumeBinding{"negative", 1};
    RenderedLayers rendered;
    rendered.emplace_back(std::vector<float>{1, 1});
    rendered.emplace_back(std::vector<float>{});  // rendered to nothing: no slot
    rendered.emplace_back(std::vector<float>{2, 2});
    rendered.emplace_back(std::vector<float>{3, 3, 3, 3});
    rendered.emplace_back(std::vector<float>{4, 4});
    const track::player::Params song_params = {{"level", 0.1f}, {"negative", -3}};
    const track::player::Params live = {{"level", 0.25f}};
    const auto setup =
        build_mixer_from(layers, song_params, std::move(rendered), tempo120, 0, live);
    EXPECT_THAT(setup.slots, testing::ElementsAre(0u, std::nullopt, 1u, 2u, 3u));
    // Fixed volume; a parameter no map holds reads 0; live values before the song's; never
    // below 0.
    EXPECT_THAT(setup.volumes, testing::ElementsAre(0.5f, 0.0f, 0.5f, 0.0f));
    ASSERT_EQ(setup.layers.size(), 4u);
    EXPECT_THAT(setup.layers[2].samples, testing::ElementsAre(3, 3, 3, 3));
}

TEST(BuildMixerFrom, ALoopingLayerEnteredLaterStartsAtTheMatchingPlaceOfItsLoop) {
    // 16 beats with skip 4 at 120 bpm, entered at beat 40: beat 4 + (40 - 16) mod 12 = 4.
    std::vector<song::note::Layer> layers(1);
    layers[0].loop_length = 16;
    layers[0].loop_skip = 4;
    RenderedLayers rendered;
    rendered.emplace_back(std::vector<float>(2 * 16 * 22050, 0.5f));
    const auto setup = build_mixer_from(layers, {}, std::move(rendered), tempo120, 40 * 22050, {});
    ASSERT_EQ(setup.layers.size(), 1u);
    EXPECT_TRUE(setup.layers[0].looping);
    EXPECT_EQ(setup.layers[0].loop_start, 2u * 4 * 22050);
    EXPECT_EQ(setup.layers[0].cursor, 2u * 4 * 22050);
}

TEST(ResolveSongLayers, LayersTempoAndParameters) {
    const auto doc = player_test::load(
        "# Songs\n"
        "## main\n@tempo 0\n@param drive 0.5\n@layer a\n@layer a\n"
        "## ramp\n@tempo 90 180\n@length 32\n@layer a\n"
        "## broken\n@layer a\n@layer gone\n"
        "# Layers\n## a\nsine 6 0 2\n");
    const auto& sections = doc.program->document.sections;
    auto main = track::player::resolve_song_layers(sections, "main");
    ASSERT_TRUE(main) << main.error().message();
    ASSERT_EQ(main->layers.size(), 2u);
    EXPECT_EQ(main->layers[1].name, "a");
    EXPECT_EQ(main->tempo, (song::Tempo{1, 1, 8}));  // tempo at least 1; span = content end
    EXPECT_THAT(main->params, testing::ElementsAre(testing::Pair("drive", 0.5f)));

    auto ramp = track::player::resolve_song_layers(sections, "ramp");
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->tempo, (song::Tempo{90, 2, 32}));

    auto broken = track::player::resolve_song_layers(sections, "broken");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "unknown layer 'gone'");
    auto none = track::player::resolve_song_layers(sections, "none");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "unknown song 'none'");
}

}  // namespace
