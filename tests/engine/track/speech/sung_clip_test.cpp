/*
 * Checks that singing one note gives the same samples as rendering a one-note phrase by hand, and
 * that the resulting clip plays as a one-channel source. Both renderings get an equal sound from
 * singer(), so what is compared is how sing_note builds its note. The playback test moves a single
 * clip along, so each fill depends on the reads and seeks before it.
 */
#include "engine/track/speech/sung_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/track/speech/render_phrase.hpp"

namespace {

using track::speech::PhraseNote;
using track::speech::SungClip;

song::sound::Sound singer() {
    song::sound::Sound s;
    s.voice = "child";
    return s;
}

TEST(SungClip, ANoteAtItsSemitonesWithoutLeadingApostrophes) {
    for (const float semitones : {0.0f, 12.0f, -7.0f}) {
        auto clip = track::speech::sing_note("kid", singer(), "''la'li", semitones, 0.8f);
        ASSERT_TRUE(clip);
        PhraseNote note;
        note.text = "la'li";
        // Twelve semitones double the 440 Hz base: 0 gives 440, 12 gives 880 and -7 about 293.7.
        note.frequency = {{0, 440 * std::exp2(semitones / 12), true, true}};
        note.duration = 0.8f;
        auto phrase = track::speech::render_phrase("kid", singer(), std::vector<PhraseNote>{note});
        ASSERT_TRUE(phrase);
        EXPECT_TRUE(std::ranges::equal(clip->samples(), *phrase)) << semitones;
        // 0.8 s at 44100 samples a second.
        EXPECT_EQ(clip->samples().size(), 35280u);
    }
    auto none = track::speech::sing_note("kid", singer(), "'''", 0, 1);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "note on voice sound 'kid' has no text");
}

TEST(SungClip, PlaysAsAMonoSource) {
    SungClip clip(std::vector<float>{1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(clip.channels(), 1u);
    EXPECT_EQ(clip.sample_rate(), 44100u);
    EXPECT_EQ(clip.total_duration(), common::from_seconds(7.0 / 44100));
    float out[3];
    EXPECT_EQ(clip.fill(out), 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(clip.fill(out), 3u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(clip.fill(out), 1u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(clip.fill(out), 0u);
    // A position between samples falls back to the earlier one: 2.5 becomes index 2, which holds
    // 3.
    ASSERT_TRUE(clip.try_seek(common::from_seconds(2.5 / 44100)));
    EXPECT_EQ(clip.fill(out), 3u);
    EXPECT_EQ(out[0], 3);
    // Seeking past the seven samples succeeds and leaves nothing to read.
    ASSERT_TRUE(clip.try_seek(common::from_seconds(1.0)));
    EXPECT_EQ(clip.fill(out), 0u);
    ASSERT_TRUE(clip.try_seek(common::Duration::zero()));
    EXPECT_EQ(clip.fill(out), 3u);
    EXPECT_EQ(out[0], 1);
}

}  // namespace
