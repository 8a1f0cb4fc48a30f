/*
 * Checks how notes with sung text are gathered into phrases and how each note is converted from
 * beats and pitch steps to seconds and hertz. Gathering orders the placed notes by start, then
 * lets a note marked with an apostrophe join the phrase before it if the sound is the same. The
 * conversion reads the tuning and root frequency placed with the note and takes its times from the
 * song's tempo.
 */
#include "engine/track/player/phrases.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/track/player/render_fixtures.hpp"

namespace {

using track::player::default_tuning;
using track::player::gather_phrases;
using track::player::PlacedNote;

// A note of one beat. By default pitch 0 sounds at 440 Hz and 12 steps make an octave, so pitch 12
// is 880 Hz.
PlacedNote placed(std::string sound, float start, std::string text, bool apostrophe = false,
                  float pitch = 0, const song::Tuning* tuning = &default_tuning(),
                  float root = 440) {
    PlacedNote p{player_test::note(std::move(sound), start, pitch, 1), {tuning, root}};
    p.note.text = std::move(text);
    p.note.text_apostrophe = apostrophe;
    return p;
}

const song::Tempo tempo120{120, 1, 0};

TEST(Phrases, GroupingByApostropheAndSoundInTimeOrder) {
    struct Case {
        const char* what;
        std::vector<PlacedNote> notes;
        std::vector<std::pair<std::string, std::vector<std::string>>> phrases;
    };
    // An apostrophe only looks at the phrase directly before it: after "b" has sung, a continued
    // "a" note cannot reach back to the earlier "a" phrase. A NaN start compares false with
    // everything, so it needs a defined place in the order. Put last, the NaN note follows the one
    // at beat 5 and joins its phrase.
    const Case cases[] = {
        {"a continued note joins",
         {placed("a", 0, "la"), placed("a", 1, "li", true), placed("a", 2, "lo")},
         {{"a", {"la", "li"}}, {"a", {"lo"}}}},
        {"another sound's apostrophe starts its own phrase",
         {placed("a", 0, "la"), placed("b", 1, "li", true), placed("a", 2, "lo", true)},
         {{"a", {"la"}}, {"b", {"li"}}, {"a", {"lo"}}}},
        {"order is by start, not by listing",
         {placed("a", 2, "lo", true), placed("a", 0, "la"), placed("a", 1, "li", true)},
         {{"a", {"la", "li", "lo"}}}},
        {"equal starts keep their listed order",
         {placed("a", 1, "x"), placed("b", 1, "y", true), placed("b", 1, "z", true)},
         {{"a", {"x"}}, {"b", {"y", "z"}}}},
        {"a first note with an apostrophe starts the first phrase",
         {placed("a", 0, "la", true)},
         {{"a", {"la"}}}},
        {"NaN starts sort last",
         {placed("a", std::numeric_limits<float>::quiet_NaN(), "n", true), placed("a", 5, "la"),
          placed("a", -1, "first")},
         {{"a", {"first"}}, {"a", {"la", "n"}}}},
    };
    for (const Case& c : cases) {
        const auto phrases = gather_phrases(c.notes, tempo120);
        // Must stop the test on a mismatch, since the loop below indexes the expected phrases by
        // the same number.
        ASSERT_EQ(phrases.size(), c.phrases.size()) << c.what;
        for (std::size_t i = 0; i < phrases.size(); ++i) {
            EXPECT_EQ(phrases[i].sound, c.phrases[i].first) << c.what;
            std::vector<std::string> texts;
            for (const auto& n : phrases[i].notes) texts.push_back(n.text);
            EXPECT_EQ(texts, c.phrases[i].second) << c.what;
        }
    }
}

TEST(Phrases, PhraseNotesInSecondsAndHertzThroughTheTuning) {
    // Five steps to the octave, so pitch 3 is the ratio 1.5 and pitch 5 is one octave above the
    // root.
    const song::Tuning five = song::Tuning::from_ratios(2, {1, 1.125f, 1.25f, 1.5f, 1.6666666f});
    struct Case {
        PlacedNote note;
        song::Tempo tempo;
        float start, duration;
        std::vector<float> hertz;
    };
    PlacedNote glide = placed("a", 2, "la", false, 12);
    // Curve values are added to the note's pitch: 12 falls to 10, which is 440 * 2^(10/12), about
    // 784 Hz.
    glide.note.set_pitch_curve({{0, 0, false, true}, {1, -2, false, false}});
    PlacedNote stepped = placed("a", 1, "la", false, 3, &five, 220);
    // Pitch 3 gives 220 * 1.5 = 330 Hz, and 3 + 2 = 5 gives 440 Hz. The curve's last point lies at
    // 0.5, and the result has one more point at the same 440 Hz.
    stepped.note.set_pitch_curve({{0, 0, true, true}, {0.5f, 2, false, false}});
    const Case cases[] = {
        {placed("a", 2, "la", false, 12), tempo120, 1.0f, 0.5f, {880}},
        {placed("a", 0, "la", false, -12, &default_tuning(), 300), {60, 1, 0}, 0, 1, {150}},
        {glide, tempo120, 1.0f, 0.5f, {880, 440 * std::exp2(10.0f / 12)}},
        {stepped, {60, 2, 4}, 0, 0, {330, 440, 440}},
    };
    for (const Case& c : cases) {
        const auto n = track::player::phrase_note(c.note, c.tempo);
        ASSERT_EQ(n.frequency.size(), c.hertz.size());
        for (std::size_t i = 0; i < c.hertz.size(); ++i)
            EXPECT_NEAR(n.frequency[i].y, c.hertz[i], 1e-3f) << i;
        if (c.hertz.size() == 1) {
            // A flat note is one eased point at its start.
            EXPECT_EQ(n.frequency[0].x, 0);
            EXPECT_TRUE(n.frequency[0].ease_in && n.frequency[0].ease_out);
        }
        // A duration of 0 in the table marks the case whose expected times are computed instead of
        // listed.
        if (c.duration > 0) {
            EXPECT_FLOAT_EQ(n.start, c.start);
            EXPECT_FLOAT_EQ(n.duration, c.duration);
        } else {
            // A changing tempo: the seconds come from it.
            EXPECT_FLOAT_EQ(n.start, c.tempo.seconds_at(c.note.note.start));
            // With a changing tempo the length of a beat depends on where it lies, so the duration
            // is the time at the note's end less the time at its start.
            EXPECT_FLOAT_EQ(n.duration, c.tempo.seconds_at(c.note.note.start + 1) - n.start);
        }
    }
}

TEST(Phrases, VolumesAndTextCarryOver) {
    // The apostrophe inside the text is plain content and stays there. Whether the note continues
    // a phrase is carried by the separate flag.
    PlacedNote p = placed("a", 0, "mo'ri", true);
    p.note.volume = 0.4f;
    p.note.volume_curve = {{0, 1, false, false}, {1, 0.5f, true, false}};
    const auto n = track::player::phrase_note(p, tempo120);
    EXPECT_EQ(n.text, "mo'ri");
    EXPECT_TRUE(n.text_apostrophe);
    EXPECT_EQ(n.volume, 0.4f);
    // Volume points pass through unscaled, with their easing flags, unlike pitch, which is
    // converted to hertz.
    EXPECT_EQ(n.volume_curve, p.note.volume_curve);
}

}  // namespace
