/*
 * Checks the wave shapes at known angles, the tables sampled from them and the recognition of
 * audio files by their extension. The shapes are looked up by name and compared exactly; the
 * tables are first compared with short lists worked by hand, then at 256 entries for their range.
 * The cases carry their names into the failure messages.
 */
#include "engine/song/waveform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/song/audio_filename.hpp"

namespace {

constexpr float pi = 3.1415927f;

TEST(Waveform, OscillatorsAtKeyAngles) {
    struct Case {
        const char* name;
        float theta;
        float expected;
    };
    const Case cases[] = {
        {"hard_square", 0.0f, 1.0f},
        {"hard_square", pi, -1.0f},
        {"hard_square", 1.5f * pi, -1.0f},
        {"soft_square", pi / 2, 0.5f},
        {"soft_square", 0.0f, 0.0f},
        {"saw", 0.0f, -1.0f},
        {"saw", pi, 0.0f},
        {"saw", pi / 2, -0.5f},
        {"hill", 0.0f, -1.0f},
        {"hill", pi, 1.0f},
        {"triangle", 0.0f, 0.0f},
        {"triangle", pi / 2, 1.0f},
        {"triangle", pi, 0.0f},
        {"triangle", 1.5f * pi, -1.0f},
        {"sine", pi / 2, 1.0f},
    };
    for (const Case& c : cases) {
        const auto wave = song::standard_waveform_function(c.name);
        // An unknown name would leave a null function here, so the test has to stop before calling
        // it.
        ASSERT_NE(wave, nullptr) << c.name;
        EXPECT_EQ(wave(c.theta), c.expected) << c.name << " at " << c.theta;
    }
}

TEST(Waveform, StandardTables) {
    // Entry i of n is the shape at i/n of a cycle: four entries stand at 0, pi/2, pi and 3pi/2,
    // and the end of the cycle is not repeated.
    EXPECT_EQ(song::standard_waveform("triangle", 4),
              (std::vector<float>{0.0f, 1.0f, 0.0f, -1.0f}));
    EXPECT_EQ(song::standard_waveform("hard_square", 4),
              (std::vector<float>{1.0f, 1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(song::standard_waveform("saw", 4), (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f}));
    // Length zero still gives a table, an empty one, while an unknown name below gives none at
    // all.
    EXPECT_EQ(song::standard_waveform("sine", 0), std::vector<float>{});
    for (const char* unknown : {"square", "Sine", "tri", ""})
        EXPECT_FALSE(song::standard_waveform(unknown, 4)) << unknown;

    for (const char* name : {"sine", "saw", "hill", "triangle", "hard_square", "soft_square"}) {
        const auto table = song::standard_waveform(name, 256);
        ASSERT_TRUE(table) << name;
        ASSERT_EQ(table->size(), 256u);
        for (float v : *table) {
            EXPECT_GE(v, -1.0f) << name;
            EXPECT_LE(v, 1.0f) << name;
        }
    }
}

TEST(AudioFilename, ExtensionAfterTheLastDot) {
    struct Case {
        std::string name;
        bool audio;
    };
    // Case is ignored, and only the text after the last dot counts: "dir.wav/file" ends in
    // "wav/file", so it is refused.
    const Case cases[] = {
        {"take.WAV", true},       {"a.mp3", true},    {"loop.Ogg", true},
        {"kit/snare.flac", true}, {".wav", true},     {"archive.tar.gz", false},
        {"nodot", false},         {"x.flacx", false}, {"song.wav.txt", false},
        {"wav", false},           {"name.", false},   {"dir.wav/file", false},
    };
    for (const Case& c : cases) EXPECT_EQ(song::is_audio_filename(c.name), c.audio) << c.name;
}

}  // namespace
