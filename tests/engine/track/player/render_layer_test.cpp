/*
 * Renders small text documents to interleaved stereo at 44100 frames per second and checks
 * lengths, samples and error messages. `doc` parses the text, `render` takes one named layer
 * through `render_layer`, and `render_layer_buffer` is called directly where a layer's effects
 * matter. Expected samples mostly come from a second, simpler render of the same sound, not from
 * stored data, so a deliberate change of timbre leaves those comparisons valid. Each test builds
 * its own document; the 120 bpm tempo is what they share.
 */
#include "engine/track/player/render_layer.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine/synth/variation.hpp"
#include "engine/track/player/stereo_mix.hpp"
#include "engine/track/speech/render_phrase.hpp"
#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using player_test::frames;
using player_test::load;
using player_test::peak;
using track::player::render_layer;
using track::player::render_layer_buffer;

// A beat lasts half a second here, so beat b starts at frame 22050 * b. The frame counts below
// depend on it.
const song::Tempo tempo120{120, 1, 0};

// A document of one song over the given sections.
player_test::Loaded doc(const std::string& sections) {
    // The song only completes the document: tests pick layers by name, and several define no layer
    // `a`, so this relies on loading not to reject a song whose layer is absent.
    return load("# Songs\n## s\n@layer a\n" + sections);
}

std::expected<std::vector<float>, track::player::PlayerError> render(
    const player_test::Loaded& d, const std::string& layer, const song::Tempo& tempo = tempo120) {
    // The bank hands out a const layer, so a copy takes the name. The name has to be set because
    // the one-hour error quotes it.
    song::note::Layer named = d.layer(layer);
    named.name = layer;
    return render_layer(named, *d.bank, std::nullopt, tempo);
}

TEST(RenderLayer, EmptyLayersAndExactLoopLengths) {
    const auto d = doc("# Layers\n## a\n## looped\n@loop 4\n");
    auto empty = render(d, "a");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto looped = render(d, "looped");
    ASSERT_TRUE(looped);
    EXPECT_EQ(frames(*looped), 88200u);  // 4 beats at 120 bpm
    EXPECT_EQ(peak(*looped), 0.0f);
}

TEST(RenderLayer, TheLoopCutsWhatSoundsPastItsEnd) {
    // The looped note runs from beat 3 to beat 7 and is cut at beat 4. In `later`, one extra note
    // starts exactly on the loop end and the other far beyond the one-hour limit, so neither may
    // lengthen the buffer or fail the render.
    const auto d =
        doc("# Layers\n"
            "## a\n@loop 4\nsine 3 0 4\n"
            "## later\n@loop 4\nsine 3 0 4\nsine 4 0 1\nsine 1000000000 0 1\n"
            "## open\nsine 3 0 4\n");
    auto a = render(d, "a");
    auto later = render(d, "later");
    auto open = render(d, "open");
    ASSERT_TRUE(a && later && open);
    ASSERT_EQ(frames(*a), 88200u);
    EXPECT_GT(peak(*a, 88100), 0.0f);  // still sounding at the loop end
    // Notes at or after the loop end add nothing.
    EXPECT_EQ(*later, *a);
    // Without the loop the same note plays on: the looped buffer is its first 88200 frames.
    ASSERT_GT(frames(*open), 88200u);
    // `std::equal` reads as many samples from `open` as `a` holds, so the length assertion above
    // must come first.
    EXPECT_TRUE(std::equal(a->begin(), a->end(), open->begin()));
}

TEST(RenderLayer, RendersAreDeterministicAndNotesVaryByTheirDraws) {
    const auto d =
        doc("# Sounds\n## jit\nsine 1\n@vol-jitter 0.5\n## plain\nsine 1\n"
            "# Layers\n"
            "## a\njit 0 0 1\njit 2 0 1\n"
            "## b\njit 0 0 1\n"
            "## c\nplain 0 0 1\n");
    auto first = render(d, "a");
    auto second = render(d, "a");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);

    // The same note alone in another layer renders the same samples.
    auto alone = render(d, "b");
    ASSERT_TRUE(alone);
    // Only the length of `alone` is compared, since `a` goes on with a second note at beat 2.
    EXPECT_TRUE(std::equal(alone->begin(), alone->end(), first->begin()));

    // Each note's gain is 1 + draw * vol_jitter, with the draw seeded by its sound, pitch and
    // start: the copy a second later (beat 2) plays at its own gain.
    auto plain = render(d, "c");
    ASSERT_TRUE(plain);
    // Repeats the renderer's seed: an FNV-1a hash of the sound name, xored with the bits of the
    // start and the rotated bits of the pitch. Pitch 0 has all bits clear, so start 0 leaves the
    // hash alone and start 2 flips just 0x40000000. If the seed formula changes in the renderer,
    // this copy must follow.
    auto gain_of = [](float start) {
        std::uint32_t h = 2166136261u;
        for (char c : std::string("jit")) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        const std::uint32_t seed = std::rotl(std::bit_cast<std::uint32_t>(0.0f), 16) ^
                                   std::bit_cast<std::uint32_t>(start) ^ h;
        return synth::note_variation(seed, 0, 0.5f).gain;
    };
    // The left sample of frame 1000. It must not be zero in `plain`, because the gains are found
    // by dividing by it.
    const std::size_t probe = 2 * 1000;
    ASSERT_NE((*plain)[probe], 0.0f);
    EXPECT_NEAR((*first)[probe] / (*plain)[probe], gain_of(0), 1e-5);
    // Beat 2 is frame 44100, or 88200 samples on, so this is the same point of the second note's
    // wave and the ratio is purely its gain.
    EXPECT_NEAR((*first)[probe + 2 * 44100] / (*plain)[probe], gain_of(2), 1e-5);
    // Without this, a seed that ignored the start would give equal gains and still pass the two
    // checks above.
    EXPECT_GT(std::fabs(gain_of(0) - gain_of(2)), 1e-3);
}

TEST(RenderLayer, SoundLookup) {
    const auto d =
        doc("# Sounds\n## hush\n## wavy\nnosuchwave 1\n"
            "# Layers\n"
            "## builtin\ntriangle 0 0 1\n"
            "## hush\nhush 0 0 1\n"
            "## unknown\nsine 0 0 1\nnosuch 1 0 1\n"
            "## wavy\nwavy 0 0 1\n");
    auto builtin = render(d, "builtin");
    ASSERT_TRUE(builtin) << builtin.error().message();
    EXPECT_GT(peak(*builtin), 0.1f);
    // A sound with no waves is known but silent: the result is an empty buffer, not an error.
    auto hush = render(d, "hush");
    ASSERT_TRUE(hush);
    EXPECT_TRUE(hush->empty());

    // The valid sine before it does not save the render: one unknown sound fails the whole layer.
    auto unknown = render(d, "unknown");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "unknown sound 'nosuch'");
    auto wavy = render(d, "wavy");
    ASSERT_FALSE(wavy);
    EXPECT_EQ(wavy.error().message(), "unknown wave 'nosuchwave'");
}

TEST(RenderLayer, VoiceNotesAreSungAsPhrasesAtTheirFirstNoteWithThePan) {
    const auto d =
        doc("# Sounds\n## singer\n@voice female\n"
            "# Layers\n"
            "## plain\n@pan 0.5\nsine 0 0 1\n"
            "## sung\n@pan 0.5\nsine 0 0 1\nsinger 1 0 1 \"la\"\nsinger 2 2 1 \"'li\"\n");
    auto plain = render(d, "plain");
    auto sung = render(d, "sung");
    ASSERT_TRUE(plain && sung) << (sung ? "" : sung.error().message());

    // The two voice notes are one phrase, sung from beat 1 (frame 22050 at 120 bpm).
    track::speech::PhraseNote la;
    la.text = "la";
    la.frequency = {{0, 440, true, true}};
    // Phrase times are in seconds, counted from the layer's start: beat 1 is 0.5 s, and one beat
    // lasts 0.5 s.
    la.start = 0.5f;
    la.duration = 0.5f;
    track::speech::PhraseNote li = la;
    li.text = "li";
    // The leading apostrophe of `'li` is taken out of the text and kept as this flag.
    li.text_apostrophe = true;
    // Pitch counts semitones from 440 Hz, so pitch 2 is 440 * 2^(2/12), about 493.9 Hz.
    li.frequency = {{0, 440 * std::exp2(2.0f / 12), true, true}};
    li.start = 1.0f;
    const std::vector<track::speech::PhraseNote> phrase = {la, li};
    auto alone = track::speech::render_phrase("singer", *d.bank->sound("singer"), phrase);
    ASSERT_TRUE(alone);
    // The phrase is mono, so its size is already a frame count. It begins at its first note,
    // without the half second of silence before it, hence the added 22050.
    ASSERT_EQ(frames(*sung), 22050 + alone->size());

    const auto pan = track::player::voices::pan_gains(0.5f);
    for (std::size_t i = 0; i < frames(*sung); ++i) {
        // The sine ends before the phrase does, so past the end of `plain` it counts as zero.
        const float below_left = 2 * i < plain->size() ? (*plain)[2 * i] : 0.0f;
        const float below_right = 2 * i < plain->size() ? (*plain)[2 * i + 1] : 0.0f;
        const float voice = i >= 22050 ? (*alone)[i - 22050] : 0.0f;
        // `plain` already carries the layer's pan; the mono voice gets the same pan here, once per
        // channel.
        ASSERT_NEAR((*sung)[2 * i], below_left + pan.left * voice, 1e-6f) << i;
        ASSERT_NEAR((*sung)[2 * i + 1], below_right + pan.right * voice, 1e-6f) << i;
    }
    EXPECT_GT(peak(*sung, 22050), 0.5f);
    // Every render sings the same samples.
    auto again = render(d, "sung");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *sung);
}

TEST(RenderLayer, PhrasesStopAtTheLoopEnd) {
    const auto d =
        doc("# Sounds\n## singer\n@voice male\n## bad\n@voice alto\n"
            "# Layers\n"
            "## open\nsinger 1 0 4 \"aa\"\n"
            "## cut\n@loop 2\nsinger 1 0 4 \"aa\"\nsinger 2 0 1 \"la\"\n"
            "## late_error\n@loop 2\nbad 3 0 1 \"la\"\n");
    auto open = render(d, "open");
    auto cut = render(d, "cut");
    ASSERT_TRUE(open && cut);
    ASSERT_EQ(frames(*cut), 44100u);
    // The phrase from beat 1 is cut at beat 2; the phrase at beat 2 adds nothing.
    EXPECT_TRUE(std::equal(cut->begin(), cut->end(), open->begin()));
    // Shows that the equal buffers above are not both silent in the second beat.
    EXPECT_GT(peak(*cut, 22050), 0.1f);
    // A phrase past the loop's end is not heard, but its errors still count.
    auto late = render(d, "late_error");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "unknown voice 'alto'");
}

TEST(RenderLayer, EveryVoicePresetAndSettingSings) {
    const char* presets[] = {"male", "female", "child", "robot", "ghost", "Ghost"};
    const char* settings[] = {"formant-shift 1.4",
                              "formant-shift 0.1",
                              "tilt 0.9",
                              "tilt -2",
                              "breathiness 0.8",
                              "vibrato 1",
                              "vibrato 5 breathiness 2",
                              "ensemble 1",
                              "ensemble 3",
                              "ensemble 2 formant-shift 1.2 tilt 0.1"};
    // Every preset plain, and every setting with the presets in turn.
    std::vector<std::pair<const char*, const char*>> voices;
    for (const char* preset : presets) voices.emplace_back(preset, "");
    // The presets repeat after six settings, so the seventh is sung by `male` again.
    for (std::size_t i = 0; i < std::size(settings); ++i)
        voices.emplace_back(presets[i % std::size(presets)], settings[i]);
    for (const auto& [preset, setting] : voices) {
        const auto d = doc(fmt::format(
            "# Sounds\n## v\n@voice {} {}\n# Layers\n## a\n"
            "v 0 0 1 \"hel'lo\"\nv 1 3 1 \"'wörld\" glide 2\nv 2 5 0.5 \"Sa va\" vol-ramp 0\n",
            preset, setting));
        auto r = render(d, "a");
        ASSERT_TRUE(r) << preset << " " << setting << ": " << r.error().message();
        // 1.25 s of notes, each of its 12 phonemes whole samples below its time; an ensemble's
        // late singers add up to 18 ms.
        EXPECT_GE(frames(*r), 55125u - 12) << preset << " " << setting;
        // 18 ms at 44100 frames per second is 793.8 frames, of which 793 are whole.
        EXPECT_LE(frames(*r), 55125u + 793) << preset << " " << setting;
        EXPECT_GT(peak(*r), 0.3f) << preset << " " << setting;
        // `peak` cannot reveal a NaN, because `std::max(p, NaN)` keeps p, so every sample is
        // tested by itself.
        for (const float x : *r) ASSERT_TRUE(std::isfinite(x)) << preset << " " << setting;
    }
}

TEST(RenderLayer, VoiceNoteErrors) {
    const auto d =
        doc("# Sounds\n## singer\n@voice child\n## alto\n@voice alto\n"
            "# Layers\n"
            "## voice\nsine 0 0 1\nalto 1 0 1 \"la\"\n"
            "## phoneme\nsinger 0 0 1 \"la\"\nsinger 1 0 1 \"'l1\"\n"
            "## silent\nsinger 0 0 1 \"la\"\nsinger 1 0 1\n"
            "## apostrophes\nsinger 0 0 1 \"''\"\n"
            "## first\nsinger 0 0 1 \"la\"\nnosuch 1 0 1\n");
    // Messages are compared whole, so adding a phoneme to the singer's alphabet means changing the
    // list quoted here too.
    const std::pair<const char*, std::string> cases[] = {
        {"voice", "unknown voice 'alto'"},
        {"phoneme",
         "invalid note text: unknown phoneme '1' (vowels a e i o u @ ä ö ü, sonorants m n l r j "
         "q, fricatives s c f x y + voiced z w v, stops p t k b d g, aspiration h)"},
        {"silent", "note on voice sound 'singer' has no text"},
        {"apostrophes", "note on voice sound 'singer' has no text"},
        // Voice notes are sung after all others, so another note's error comes first.
        {"first", "unknown sound 'nosuch'"},
    };
    for (const auto& [layer, message] : cases) {
        auto r = render(d, layer);
        ASSERT_FALSE(r) << layer;
        EXPECT_EQ(r.error().message(), message) << layer;
    }
}

TEST(RenderLayer, NothingLongerThanAnHourIsRendered) {
    const auto d =
        doc("# Layers\n"
            "## far\nsine 1000000000 0 1\n"
            "## long\nsine 0 0 100000000\n"
            "## loop\n@loop 1000000000\n"
            "## far_in_loop\n@loop 1\nsine 1000000000 0 1\nsine 0 0 1000000000\n");
    // An hour is 7200 beats at this tempo. The three layers pass it by a note's start, by a note's
    // length and by the loop itself.
    for (const char* layer : {"far", "long", "loop"}) {
        auto r = render(d, layer);
        ASSERT_FALSE(r) << layer;
        EXPECT_EQ(r.error().message(),
                  std::string("layer '") + layer + "' would be longer than one hour of audio");
    }
    // Cut by a loop, they are no problem.
    auto looped = render(d, "far_in_loop");
    ASSERT_TRUE(looped);
    // The limit applies to what is left after the cut: a loop of one beat gives 22050 frames,
    // however late or long its notes are.
    EXPECT_EQ(frames(*looped), 22050u);
}

TEST(RenderLayer, BufferEffectsArePreparedFromTheSongTempoAndTheDocumentPresets) {
    const auto d =
        doc("# Layers\n"
            "## dry\nsine 0 0 0.5\nsine 4 0 0.5\n"
            "## echo\nsine 0 0 0.5\nsine 4 0 0.5\n@effect delay_sync 1 0 1\n"
            "## preset\nsine 0 0 0.5\nsine 4 0 0.5\n@effect reverb hall\n"
            "## plain\nsine 0 0 0.5\nsine 4 0 0.5\n@effect reverb 0.3 0.6 0.5 0.02\n"
            "## missing\nsine 0 0 0.5\n@effect reverb nope\n"
            "# Reverb\n## hall\nroom_size 0.3\ndecay 0.6\nmix 0.5\npredelay 0.02\n");
    auto buffer = [&](const std::string& layer) {
        return render_layer_buffer(d.layer(layer), *d.bank, std::nullopt, tempo120, {});
    };
    auto dry = buffer("dry");
    auto echo = buffer("echo");
    ASSERT_TRUE(dry && echo);
    // The effect keeps the buffer's length, so whatever would echo beyond the end is not in it.
    ASSERT_EQ(echo->size(), dry->size());
    // One beat at 120 bpm: the wet-only echo is the dry signal 22050 frames later.
    EXPECT_EQ(peak(*echo, 0, 22050), 0.0f);
    // Offsets count samples, so 22050 frames are 2 * 22050. The odd step of 97 makes the probes
    // alternate between left and right.
    for (std::size_t i = 0; i + 2 * 22050 < dry->size(); i += 97)
        ASSERT_EQ((*echo)[i + 2 * 22050], (*dry)[i]) << i;

    auto preset = buffer("preset");
    auto plain = buffer("plain");
    ASSERT_TRUE(preset && plain);
    EXPECT_EQ(*preset, *plain);
    // Equal buffers would also come out if both reverbs did nothing; differing from `dry` rules
    // that out.
    EXPECT_NE(*preset, *dry);

    // The document itself loads; the missing preset is reported only when the layer is rendered.
    auto missing = buffer("missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "unknown reverb 'nope'");
}

}  // namespace
