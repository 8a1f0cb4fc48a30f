/*
 * Checks that rendering a song's layers on the shared worker pool gives, whatever the scheduling,
 * the buffers and the error that going through the layers in order would give. Most tests build
 * layers by hand, pass them with a bank to the threaded render and look at the vector it returns,
 * where each layer has an optional buffer at its own index. That vector is then moved into the
 * mixer builder, which drops empty entries and gives the rest slots. Memory is tested at two
 * points: the size check before rendering, and allocations that fail during it.
 */
#include "engine/track/player/parallel_render.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "common/memory_limit.hpp"
#include "engine/track/player/render_pool.hpp"
#include "engine/track/player/transitions.hpp"
#include "tests/common/threads.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using player_test::MapBank;
using player_test::note;
using track::player::build_mixer_from;
using track::player::render_layers_threaded;
using track::player::RenderedLayers;
using track::player::RenderPool;

// Constant tempo: a beat lasts half a second, which is 22050 frames or 44100 interleaved stereo
// samples. The sizes worked out in the tests below rest on this.
const song::Tempo tempo120{120, 1, 0};

using test_threads::thread_count;

// A bank that watches who renders: the threads that look sounds up, and the most threads the
// process had alive while they did. Looking up the sound `greedy` fails as an allocation does.
struct WatchingBank final : track::player::SoundBank {
    MapBank map;
    // The lookups are const and come from several pool threads at once, so the records they write
    // are mutable and guarded by this mutex. The tests read them without it, after the render has
    // returned.
    mutable std::mutex mutex;
    mutable std::set<std::thread::id> renderers;
    mutable std::size_t most_threads = 0;

    const song::sound::Sound* sound(std::string_view n) const override {
        // Thrown before the lock is taken, so a failing lookup leaves no trace in the records.
        if (n == "greedy") throw std::bad_alloc();
        // Counted outside the lock, so that threads do not queue behind one another's count.
        const std::size_t alive = thread_count();
        std::lock_guard lock(mutex);
        renderers.insert(std::this_thread::get_id());
        most_threads = std::max(most_threads, alive);
        return map.sound(n);
    }
    const std::vector<song::WavePoint>* wave(std::string_view n) const override {
        return map.wave(n);
    }
    const song::note::Layer* layer(std::string_view n) const override { return map.layer(n); }
    const std::vector<song::note::Note>* motif(std::string_view n) const override {
        return map.motif(n);
    }
    const song::Tuning* tuning(std::string_view n) const override { return map.tuning(n); }
    const track::multisong::ReverbPreset* reverb_preset(std::string_view n) const override {
        return map.reverb_preset(n);
    }
    const engine::system::SampleLoader& sample_loader() const override {
        return map.sample_loader();
    }
};

// A layer with no notes, whose buffer size follows from the loop length alone. This lets the
// memory tests compute exact byte counts.
song::note::Layer looping(const std::string& name, float beats) {
    song::note::Layer layer = song::note::Layer::make(name);
    layer.loop_length = beats;
    return layer;
}

song::note::Layer layer_of(const std::string& name, std::vector<song::note::Note> notes) {
    song::note::Layer layer = song::note::Layer::make(name);
    layer.notes = std::move(notes);
    return layer;
}

// True where a layer has a buffer. A muted layer keeps its place as an empty entry, so the mask
// lines up with the layers.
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
    // Layers 0 and 2 both name sounds the bank lacks. The error must be that of layer 0, although
    // layer 2 may be rendered at the same time.
    auto both = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message(), "unknown sound 'zero'");

    // With layer 0 mended, the failure of the last layer must still surface and not be hidden by
    // the good ones before it.
    layers[0] = layer_of("l0", {note("sine", 0, 0, 1)});
    auto last = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().message(), "unknown sound 'two'");

    layers.pop_back();
    auto good = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 2u);
    // Both remaining layers hold the same note, so their buffers must match sample for sample,
    // whichever thread rendered them.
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

    auto honoured = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, true);
    ASSERT_TRUE(honoured);
    // Once any layer is soloed, a layer that is neither muted nor soloed drops out too: "plain"
    // gets no buffer here.
    EXPECT_THAT(rendered_mask(*honoured), testing::ElementsAre(false, true, false, true));
    auto ignored = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_TRUE(ignored);
    EXPECT_THAT(rendered_mask(*ignored), testing::ElementsAre(true, true, true, true));

    // The solo flags of layers 1 and 3 stay set, so this also shows that mute beats solo.
    for (auto& layer : layers) layer.mute = true;
    auto silent = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, true);
    ASSERT_TRUE(silent);
    EXPECT_THAT(rendered_mask(*silent), testing::ElementsAre(false, false, false, false));
    // A song with nothing to play is not an error: the mixer builder takes a vector of empty
    // entries and leaves each layer without a slot.
    const auto setup = build_mixer_from(layers, {}, std::move(*silent), tempo120, 0, {});
    EXPECT_TRUE(setup.layers.empty());
    EXPECT_TRUE(setup.volumes.empty());
    EXPECT_THAT(setup.slots, testing::Each(std::nullopt));
}

TEST(BuildMixerFrom, SlotsVolumesAndBindings) {
    std::vector<song::note::Layer> layers(5);
    layers[0].volume = 0.5f;
    // A binding is a parameter name and a factor, and the volume is their product. "missing" is in
    // neither map, so it counts as 0 * 2 = 0.
    layers[2].volume_binding = song::note::VolumeBinding{"missing", 2};
    layers[3].volume_binding = song::note::VolumeBinding{"level", 2};
    layers[4].volume_binding = song::note::VolumeBinding{"negative", 1};
    RenderedLayers rendered;
    rendered.emplace_back(std::vector<float>{1, 1});
    rendered.emplace_back(std::vector<float>{});  // rendered to nothing: no slot
    rendered.emplace_back(std::vector<float>{2, 2});
    rendered.emplace_back(std::vector<float>{3, 3, 3, 3});
    rendered.emplace_back(std::vector<float>{4, 4});
    // "level" is in both maps: the live value gives 0.25 * 2 = 0.5, where the song's would give
    // 0.2. "negative" gives -3 * 1, which is raised to 0.
    const track::player::Params song_params = {{"level", 0.1f}, {"negative", -3}};
    const track::player::Params live = {{"level", 0.25f}};
    const auto setup =
        build_mixer_from(layers, song_params, std::move(rendered), tempo120, 0, live);
    // A slot is an index into setup.layers, which holds only layers with samples. Layer 1 takes
    // none, so the layers after it sit one lower than their place in the song.
    EXPECT_THAT(setup.slots, testing::ElementsAre(0u, std::nullopt, 1u, 2u, 3u));
    // Fixed volume; a parameter no map holds reads 0; live values before the song's; never
    // below 0.
    EXPECT_THAT(setup.volumes, testing::ElementsAre(0.5f, 0.0f, 0.5f, 0.0f));
    ASSERT_EQ(setup.layers.size(), 4u);
    // Slot 2 belongs to song layer 3, the only one with four samples, so a shifted mapping would
    // show here.
    EXPECT_THAT(setup.layers[2].samples, testing::ElementsAre(3, 3, 3, 3));
}

TEST(BuildMixerFrom, ALoopingLayerEnteredLaterStartsAtTheMatchingPlaceOfItsLoop) {
    // 16 beats with skip 4 at 120 bpm, entered at beat 40: beat 4 + (40 - 16) mod 12 = 4.
    std::vector<song::note::Layer> layers(1);
    // The first pass plays all 16 beats. Later passes leave out the first 4, so the repeating part
    // is 12 beats long.
    layers[0].loop_length = 16;
    layers[0].loop_skip = 4;
    RenderedLayers rendered;
    // Two samples per frame for 16 beats of 22050 frames, exactly the loop length.
    rendered.emplace_back(std::vector<float>(2 * 16 * 22050, 0.5f));
    const auto setup = build_mixer_from(layers, {}, std::move(rendered), tempo120, 40 * 22050, {});
    ASSERT_EQ(setup.layers.size(), 1u);
    EXPECT_TRUE(setup.layers[0].looping);
    // Loop start and cursor count interleaved samples, not frames: 4 beats are 88200 frames, so
    // 176400 samples. The entry position passed in above is in frames.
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
    // Naming a layer twice plays it twice; the entries are not merged.
    ASSERT_EQ(main->layers.size(), 2u);
    EXPECT_EQ(main->layers[1].name, "a");
    // The song gives no length, so the span comes from its layer: the note starts at beat 6 and
    // lasts 2, ending at beat 8.
    EXPECT_EQ(main->tempo, (song::Tempo{1, 1, 8}));  // tempo at least 1; span = content end
    EXPECT_THAT(main->params, testing::ElementsAre(testing::Pair("drive", 0.5f)));

    auto ramp = track::player::resolve_song_layers(sections, "ramp");
    ASSERT_TRUE(ramp);
    // A tempo change is kept as the starting tempo and a ratio, 180 / 90 = 2. The given length of
    // 32 wins over the content, which ends at beat 8.
    EXPECT_EQ(ramp->tempo, (song::Tempo{90, 2, 32}));

    // A single unresolved layer fails the whole song, even though the one before it resolves.
    auto broken = track::player::resolve_song_layers(sections, "broken");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "unknown layer 'gone'");
    auto none = track::player::resolve_song_layers(sections, "none");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "unknown song 'none'");
}

TEST(RenderLayersThreaded, HundredsOfLayersRenderOnThePoolExactlyAsOneByOne) {
    WatchingBank bank;
    std::vector<song::note::Layer> layers;
    for (int i = 0; i < 300; ++i) {
        // Every layer sounds different, so that a buffer in the wrong place shows.
        song::note::Layer layer = layer_of(
            "l" + std::to_string(i),
            {note("sine", 0.125f * static_cast<float>(i % 8), static_cast<float>(i % 24), 0.25f)});
        // Cycles through -0.5, -0.25, 0, 0.25 and 0.5. Together with the start, pitch and filter,
        // which repeat at other intervals, this keeps the layers apart.
        layer.pan = static_cast<float>(i % 5) / 4.0f - 0.5f;
        if (i % 3 == 0) layer.effects.push_back(song::note::effect::Lowpass{200.0f + i});
        layers.push_back(std::move(layer));
    }
    const std::size_t workers = RenderPool::shared().worker_count();  // started before counting
    // Includes the pool's own threads. If the pool first started inside the render, its workers
    // would push the count past this number and fail the check below.
    const std::size_t before = thread_count();
    auto rendered = render_layers_threaded("many", layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_TRUE(rendered) << rendered.error().message();
    EXPECT_LE(bank.most_threads, before);  // no thread was started for the render
    // An upper bound only: a fast worker may take many layers, so some workers may never look up a
    // sound.
    EXPECT_LE(bank.renderers.size(), workers);
    EXPECT_FALSE(bank.renderers.contains(std::this_thread::get_id()));  // the caller waits

    ASSERT_EQ(rendered->size(), layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The reference render uses the same bank and would add to its records, so the checks on
        // threads have to come before this loop.
        auto alone =
            track::player::render_layer_buffer(layers[i], bank, std::nullopt, tempo120, {});
        ASSERT_TRUE(alone && (*rendered)[i]);
        // Compared exactly, without a tolerance: threading may change when a layer is rendered but
        // not a single sample of it.
        ASSERT_EQ(*(*rendered)[i], *alone) << "layer " << i;
    }
}

TEST(RenderLayersThreaded, TheFirstErrorInLayerOrderWinsWhicheverFailsFirst) {
    // Layer 0 fails only after placing thousands of notes; layer 2 fails at once.
    MapBank bank;
    std::vector<song::note::Layer> layers;
    for (int i = 0; i < 300; ++i)
        layers.push_back(layer_of("l" + std::to_string(i), {note("sine", 0, 0, 0.25f)}));
    std::vector<song::note::Note> slow;
    // The starts run from 0 to about beat 20, so the notes overlap heavily and layer 0 has much
    // work before its bad note, which is listed last.
    for (int i = 0; i < 20000; ++i) slow.push_back(note("sine", 0.001f * i, 0, 0.25f));
    slow.push_back(note("zero", 0, 0, 1));
    layers[0].notes = std::move(slow);
    layers[2].notes = {note("two", 0, 0, 1)};
    // Which failure comes first depends on scheduling, so the render is repeated to give other
    // orders a chance.
    for (int round = 0; round < 3; ++round) {
        auto result = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, false);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "unknown sound 'zero'") << round;
    }
}

TEST(RenderLayersThreaded, ASongThatCannotFitInMemoryFailsBeforeItRenders) {
    // Loops of 4, 6 and 10 beats at 120 bpm: 88200, 132300 and 220500 frames of 8 bytes.
    MapBank bank;
    std::vector<song::note::Layer> layers = {looping("a", 4), looping("b", 6), looping("c", 10),
                                             layer_of("d", {note("sine", 1, 0, 1)})};
    // Counts only when mute and solo are honoured. Otherwise its buffer is rendered and has to be
    // part of the sum.
    layers[2].mute = true;
    // The note's buffer holds its release too: its size comes from a render.
    const auto d = track::player::render_layer_buffer(layers[3], bank, std::nullopt, tempo120, {});
    ASSERT_TRUE(d);
    const std::uint64_t d_bytes = d->size() * sizeof(float);
    // At 8 bytes a frame, the loops take 88200 * 8 = 705600, 132300 * 8 = 1058400 and 220500 * 8 =
    // 1764000 bytes.
    const std::uint64_t all = 705'600 + 1'058'400 + 1'764'000 + d_bytes;
    const std::uint64_t unmuted = all - 1'764'000;
    struct Case {
        bool honour_mute_solo;
        std::uint64_t limit;
        bool fits;
    };
    // Each pair puts the limit exactly at the need, which fits, and one byte below, which does
    // not.
    for (const Case& c : {Case{false, all, true}, Case{false, all - 1, false},
                          Case{true, unmuted, true}, Case{true, unmuted - 1, false}}) {
        const common::MemoryLimitOverride limit(c.limit);
        auto result = render_layers_threaded("big", layers, bank, std::nullopt, tempo120, {},
                                             c.honour_mute_solo);
        EXPECT_EQ(result.has_value(), c.fits) << c.limit;
        if (!result) {
            EXPECT_EQ(*result.error().as<track::player::PlayerError::TooBigForMemory>(),
                      (track::player::PlayerError::TooBigForMemory{
                          "big", c.honour_mute_solo ? unmuted : all, c.limit}));
        }
    }

    // Without the layer of one note, the loops add up to 3528000 bytes, which the message rounds
    // to 3.5 MB.
    layers.pop_back();
    const common::MemoryLimitOverride limit(2'000'000);
    auto result = render_layers_threaded("big", layers, bank, std::nullopt, tempo120, {}, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "song 'big' needs 3.5 MB of sample memory; this machine has 2.0 MB");
}

TEST(RenderLayersThreaded, AnAllocationThatFailsIsAnErrorInLayerOrder) {
    WatchingBank bank;
    struct Case {
        std::vector<const char*> sounds;  // one layer of one note each
        const char* message;
    };
    // In the second case the failed allocation is in layer 1 and the unknown sound in layer 2, so
    // memory wins. In the third, layer 0 has the unknown sound and wins over the later allocation.
    const Case cases[] = {
        {{"greedy"}, "out of memory while rendering song 's'"},
        {{"sine", "greedy", "zero"}, "out of memory while rendering song 's'"},
        {{"zero", "sine", "greedy"}, "unknown sound 'zero'"},
    };
    for (const Case& c : cases) {
        std::vector<song::note::Layer> layers;
        for (const char* sound : c.sounds) layers.push_back(layer_of("l", {note(sound, 0, 0, 1)}));
        auto result = render_layers_threaded("s", layers, bank, std::nullopt, tempo120, {}, false);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().message(), c.message);
    }
    // The notes name "sine", which the bank has. The failure therefore comes from the sound passed
    // to the render, and the message names the motif instead of a song.
    bank.map.motifs["fill"] = {note("sine", 0, 0, 1), note("sine", 1, 0, 1)};
    auto motif = track::player::render_motif(bank, "fill", "greedy", tempo120, std::nullopt);
    ASSERT_FALSE(motif);
    EXPECT_EQ(motif.error().message(), "out of memory while rendering motif 'fill'");
}

// The kilobytes of address space the process holds.
std::uint64_t address_space_kb() {
    std::ifstream status("/proc/self/status");
    // The seven characters cut off are the label itself. The number parser skips the blanks after
    // it and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7));
    return 0;
}

// Renders two layers of 1 GB each under an address-space limit of half a gigabyte more than the
// process holds; the check before rendering lets the song through. 0 when the render ends with
// the error that the allocation failed.
int render_with_too_little_address_space() {
    // Each thread needs address space for its stack, so starting the workers under the limit could
    // fail before any buffer is asked for.
    RenderPool::shared();  // its workers exist before the limit
    const common::MemoryLimitOverride lifted(UINT64_MAX);
    // Kilobytes turned into bytes: the present size plus 512 MiB, less than one of the buffers
    // needs. Only the soft limit is lowered.
    const rlimit limit{(address_space_kb() + 512 * 1024) * 1024, RLIM_INFINITY};
    // The return values become exit codes that tell the outcomes apart: 3 when the limit could not
    // be set, 2 when the render succeeded, 1 when it failed with another message.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    MapBank bank;
    // 6000 beats at 120 bpm are 3000 seconds, or 132300000 frames of 8 bytes: about 1.06 GB for
    // each layer.
    const std::vector<song::note::Layer> layers = {looping("a", 6000), looping("b", 6000)};
    auto result = render_layers_threaded("huge", layers, bank, std::nullopt, tempo120, {}, false);
    if (result) return 2;
    const std::string message = result.error().message();
    std::fputs(message.c_str(), stderr);
    return message == "out of memory while rendering song 'huge'" ? 0 : 1;
}

TEST(RenderLayersThreadedDeathTest, ABufferTheSystemRefusesEndsTheRenderWithAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations do not fit under an address-space limit";
#endif
    // This style runs the test binary anew for the child. A plain fork copies only the calling
    // thread, so a pool already started in the parent would have no workers there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit stays in the child and cannot starve later tests. Leaving through _exit skips
    // static destructors and exit handlers, so the code tells only how the render ended.
    EXPECT_EXIT(::_exit(render_with_too_little_address_space()), testing::ExitedWithCode(0), "");
}

TEST(PlayerError, SongsTooBigForMemoryInReadableSizes) {
    using TooBig = track::player::PlayerError::TooBigForMemory;
    struct Case {
        std::uint64_t needed, available;
        const char* message;
    };
    // Units are decimal, and the unit is chosen after rounding: 999950000 bytes would read 1000.0
    // MB and so become 1.0 GB, while 999949999 stays at 999.9 MB. Below 1000 the bytes are given
    // whole, without a decimal.
    const Case cases[] = {
        {53'100'000'000, 23'400'000'000,
         "song 'x' needs 53.1 GB of sample memory; this machine has 23.4 GB"},
        {1'500'000'000, 999'950'000,
         "song 'x' needs 1.5 GB of sample memory; this machine has 1.0 GB"},
        {999'949'999, 999'950, "song 'x' needs 999.9 MB of sample memory; this machine has 1.0 MB"},
        {999'949, 999, "song 'x' needs 999.9 kB of sample memory; this machine has 999 bytes"},
        {1'000, 0, "song 'x' needs 1.0 kB of sample memory; this machine has 0 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(track::player::PlayerError(TooBig{"x", c.needed, c.available}).message(),
                  c.message);
}

}  // namespace
