/*
 * Checks the way from the notes of a sung phrase to audio samples. phrase_phonemes turns note
 * texts, times and pitch curves into timed phonemes plus the sample position of each note.
 * render_phrase goes from a sound and its notes to the finished samples, and prepare_phrase
 * followed by sing_phrase must give the same result in two steps. Times are in seconds and the
 * audio has 44100 samples per second, so 1.2 s ends at sample 52920. Expected values are worked
 * out by hand or taken from a direct call to the vocalizer.
 */
#include "engine/track/speech/render_phrase.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vocalizer/ensemble.hpp"
#include "vocalizer/sing.hpp"

namespace {

using song::WavePoint;
using song::sound::Sound;
using song::sound::VoiceOverride;
using song::sound::VoiceParam;
using track::speech::phrase_phonemes;
using track::speech::PhraseNote;
using track::speech::render_phrase;

// An ensemble of 0 gives a single singer, and a volume of 1 leaves the level unchanged.
Sound voice_sound(std::string preset, std::size_t ensemble = 0, float volume = 1) {
    Sound s;
    s.voice = std::move(preset);
    s.ensemble = ensemble;
    s.volume = volume;
    return s;
}

// The curve has a single point, so the pitch stays at hz for the whole note. With apostrophe set,
// the text continues the word of the note before, and its first phoneme is no word start.
PhraseNote phrase_note(std::string text, float start, float duration, float hz = 220,
                       bool apostrophe = false) {
    PhraseNote n;
    n.text = std::move(text);
    n.frequency = {{0, hz, true, true}};
    n.start = start;
    n.duration = duration;
    n.text_apostrophe = apostrophe;
    return n;
}

// Takes absolute values, so a negative swing counts as much as a positive one. An empty signal
// gives 0.
float peak(const std::vector<float>& s) {
    float p = 0;
    for (const float x : s) p = std::max(p, std::fabs(x));
    return p;
}

// The phonemes of a phrase as symbols, durations and word starts.
struct Sung {
    char32_t symbol;
    float duration;
    bool word_start;
};

TEST(RenderPhrase, SyllablesShareTheirNotesTimeAndWordsStartWhereTheTextSays) {
    struct Case {
        const char* what;
        std::vector<PhraseNote> notes;
        std::vector<Sung> expected;
        // Sample positions, one for each note and a last one for the end of the phrase.
        std::vector<std::size_t> starts;
    };
    // A note's time is split evenly among its syllables, and in these cases a consonant takes 0.1
    // s and the vowel the rest. For do'ri'mi over 1.2 s each syllable gets 0.4 s, so 0.1 for d and
    // 0.3 for o. In the overlap case the second note asks for 0.5 s but starts when the first
    // ends, at sample 44100, and keeps its 0.5 s up to 66150. With a duration of -1 the first note
    // has no time of its own, yet it fills the gap up to 0.5 s.
    const Case cases[] = {
        {"three syllables of one word",
         {phrase_note("do'ri'mi", 0, 1.2f)},
         {{U'd', 0.1f, true},
          {U'o', 0.3f, false},
          {U'r', 0.1f, false},
          {U'i', 0.3f, false},
          {U'm', 0.1f, false},
          {U'i', 0.3f, false}},
         {0, 52920}},
        {"a continued word and a new one",
         {phrase_note("do'ri", 0, 1.0f), phrase_note("mi", 1.0f, 0.5f, 220, true),
          phrase_note("la", 1.5f, 0.5f)},
         {{U'd', 0.1f, true},
          {U'o', 0.4f, false},
          {U'r', 0.1f, false},
          {U'i', 0.4f, false},
          {U'm', 0.1f, false},
          {U'i', 0.4f, false},
          {U'l', 0.1f, true},
          {U'a', 0.4f, false}},
         {0, 44100, 66150, 88200}},
        {"words and stray apostrophes",
         {phrase_note(" la  'li' lo ", 0, 1.5f)},
         {{U'l', 0.1f, true},
          {U'a', 0.4f, false},
          {U'l', 0.1f, true},
          {U'i', 0.4f, false},
          {U'l', 0.1f, true},
          {U'o', 0.4f, false}},
         {0, 66150}},
        {"the gap to the next note belongs to the note before it",
         {phrase_note("a", 0, 1.0f), phrase_note("o", 1.5f, 0.5f, 220, true)},
         {{U'a', 1.5f, true}, {U'o', 0.5f, false}},
         {0, 66150, 88200}},
        {"overlapping notes follow each other",
         {phrase_note("a", 0, 1.0f), phrase_note("e", 0.5f, 0.5f)},
         {{U'a', 1.0f, true}, {U'e', 0.5f, true}},
         {0, 44100, 66150}},
        {"a negative duration counts as none",
         {phrase_note("a", 0, -1.0f), phrase_note("e", 0.5f, 0.5f)},
         {{U'a', 0.5f, true}, {U'e', 0.5f, true}},
         {0, 22050, 44100}},
    };
    for (const Case& c : cases) {
        auto sung = phrase_phonemes("v", c.notes);
        ASSERT_TRUE(sung) << c.what;
        // The loop below indexes both lists by the same i, so a difference in length has to stop
        // the test here.
        ASSERT_EQ(sung->notes.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto& n = sung->notes[i];
            EXPECT_EQ(n.phoneme.symbol(), c.expected[i].symbol) << c.what << " " << i;
            EXPECT_NEAR(n.duration, c.expected[i].duration, 1e-6f) << c.what << " " << i;
            EXPECT_EQ(n.word_start, c.expected[i].word_start) << c.what << " " << i;
        }
        // The positions are whole samples and must match exactly, while the durations above are
        // floats and get a tolerance.
        EXPECT_EQ(sung->note_starts, c.starts) << c.what;
    }
}

TEST(RenderPhrase, PhonemePitchesComeFromTheNotesCurveHeldPastItsEnd) {
    struct Case {
        const char* what;
        std::vector<WavePoint> curve;
        std::vector<std::pair<float, float>> pitches;  // of k, a, t
    };
    // The pitch a tenth of the way through a cosine glide from 200 to 400: (1 - cos(0.1 pi)) / 2
    // is about 0.0245, which gives about 204.9. The curve is symmetric, so at nine tenths it lies
    // the same 4.9 below 400, at about 395.1.
    const float eased = 200 + 200 * (1 - std::cos(0.1f * 3.1415927f)) / 2;
    // Each phoneme starts at the pitch where the one before ended. On the linear glide, 0.1 s in
    // is 220 and 0.9 s in is 380. The held glide climbs twice as fast per hertz, reaching 220 at
    // 0.1 s and its final 300 at 0.5 s, so the a already ends at 300. In the eased case the flags
    // on the first point shape the whole glide.
    const Case cases[] = {
        // kat over 1 s: k 0..0.1, a 0.1..0.9, t 0.9..1.
        {"linear",
         {{0, 200, false, false}, {1, 400, false, false}},
         {{200, 220}, {220, 380}, {380, 400}}},
        {"eased",
         {{0, 200, true, true}, {1, 400, false, false}},
         {{200, eased}, {eased, 400 - (eased - 200)}, {400 - (eased - 200), 400}}},
        {"flat", {{0, 300, true, true}}, {{300, 300}, {300, 300}, {300, 300}}},
        // A glide that ends half way holds its last value.
        {"held",
         {{0, 200, false, false}, {0.5f, 300, false, false}},
         {{200, 220}, {220, 300}, {300, 300}}},
    };
    for (const Case& c : cases) {
        PhraseNote n = phrase_note("kat", 0, 1.0f);
        n.frequency = c.curve;
        auto sung = phrase_phonemes("v", std::vector<PhraseNote>{n});
        ASSERT_TRUE(sung);
        ASSERT_EQ(sung->notes.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(sung->notes[i].start_pitch, c.pitches[i].first, 0.01f) << c.what << i;
            EXPECT_NEAR(sung->notes[i].end_pitch, c.pitches[i].second, 0.01f) << c.what << i;
        }
    }
    // In the gap after the note, and for a note of no length, the curve's end holds.
    PhraseNote gliding = phrase_note("a", 0, 1.0f);
    gliding.frequency = {{0, 200, false, false}, {1, 400, false, false}};
    PhraseNote instant = gliding;
    instant.start = 2;
    instant.duration = 0;
    // Each note here is a single vowel, so phoneme i belongs to note i. The first note sounds for
    // 1 s and is held for another until the instant note at 2 s, which in turn fills the time up
    // to 3 s.
    const std::vector<PhraseNote> notes = {gliding, instant, phrase_note("o", 3, 1)};
    auto sung = phrase_phonemes("v", notes);
    ASSERT_TRUE(sung);
    EXPECT_NEAR(sung->notes[0].duration, 2.0f, 1e-6f);
    EXPECT_NEAR(sung->notes[0].end_pitch, 400, 0.01f);
    EXPECT_NEAR(sung->notes[1].start_pitch, 400, 0.01f);
    EXPECT_NEAR(sung->notes[1].end_pitch, 400, 0.01f);
}

TEST(RenderPhrase, TheSoundsVoiceAndItsOverrides) {
    Sound s = voice_sound("Female");
    auto plain = track::speech::sound_voice(s);
    ASSERT_TRUE(plain);
    // The preset name is matched without regard to case: "Female" gives the same voice as
    // "female".
    EXPECT_EQ(*plain, *vocalizer::Voice::from_str("female"));
    // FormantShift appears twice, and the later entry wins: the result has 0.9, not 1.3.
    s.voice_params = {{VoiceParam::FormantShift, 1.3f},
                      {VoiceParam::Tilt, 0.6f},
                      {VoiceParam::Breathiness, 0.2f},
                      {VoiceParam::Vibrato, 0.1f},
                      {VoiceParam::FormantShift, 0.9f}};
    auto changed = track::speech::sound_voice(s);
    ASSERT_TRUE(changed);
    // All four values are overridden, so nothing of the preset remains to compare. The extra
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(*changed, (vocalizer::Voice{0.9f, 0.6f, 0.2f, 0.1f}));
}

TEST(RenderPhrase, ErrorsAndTheirOrder) {
    const std::vector<PhraseNote> good = {phrase_note("la", 0, 1)};
    // A text of only spaces and an apostrophe has no phonemes, and one such note fails the whole
    // phrase although the other note is fine.
    const std::vector<PhraseNote> silent = {phrase_note("la", 0, 1), phrase_note(" ' ", 1, 1)};
    const std::vector<PhraseNote> wrong = {phrase_note("la", 0, 1), phrase_note("l2", 1, 1)};
    // Both notes are short. It is the gap that makes the phrase too long: the first note is held
    // until 4000 s, past the 3600 s of one hour.
    const std::vector<PhraseNote> endless = {phrase_note("la", 0, 1),
                                             phrase_note("la", 4000, 1, 220, true)};
    struct Case {
        Sound sound;
        // Points to one of the lists above, which live until the end of the test.
        const std::vector<PhraseNote>* notes;
        std::string message;
    };
    const Case cases[] = {
        // The voice is checked before any note is read.
        {voice_sound("tenor"), &silent, "unknown voice 'tenor'"},
        {voice_sound("male"), &silent, "note on voice sound 'v' has no text"},
        {voice_sound("male"), &wrong,
         "invalid note text: unknown phoneme '2' (vowels a e i o u @ ä ö ü, sonorants m n l r j "
         "q, fricatives s c f x y + voiced z w v, stops p t k b d g, aspiration h)"},
        {voice_sound("child"), &endless,
         "the phrase of voice sound 'v' would be longer than one hour of audio"},
    };
    for (const Case& c : cases) {
        auto r = render_phrase("v", c.sound, *c.notes);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_TRUE(render_phrase("v", voice_sound("ghost"), good));
}

TEST(RenderPhrase, APreparedPhraseKnowsItsLengthAndSingsAsRenderPhrase) {
    // Mixes the awkward timings: a gap from 0.6 to 0.7 s, and a note of no length at 1.2 s that is
    // held until the next one at 1.3 s.
    std::vector<PhraseNote> curved = {phrase_note("do'ri", 0, 0.6f), phrase_note("mi", 0.7f, 0.4f),
                                      phrase_note("sol", 1.2f, 0.0f),
                                      phrase_note("la", 1.3f, 0.5f)};
    curved[1].volume = 0.4f;
    curved[3].volume_curve = {{0, 1, false, false}, {1, 0.1f, true, true}};
    // Lasts 0.00001 s, about 0.44 of a sample, so the length has to agree even when rounding
    // decides it.
    const std::vector<PhraseNote> short_one = {phrase_note("a", 0, 0.00001f)};
    const std::vector<const std::vector<PhraseNote>*> phrases = {&curved, &short_one};
    for (const auto* notes : phrases) {
        for (const std::size_t singers : {0u, 2u, 3u, 7u}) {
            const Sound sound = voice_sound("child", singers, 0.7f);
            auto prepared = track::speech::prepare_phrase("v", sound, *notes);
            auto rendered = render_phrase("v", sound, *notes);
            ASSERT_TRUE(prepared && rendered);
            // The length is known before anything is sung, so it must already include whatever a
            // group of singers adds at the end.
            EXPECT_EQ(prepared->length, rendered->size()) << singers << " singers";
            // Compares the samples exactly, which requires that singing the same phrase twice
            // gives identical floats, for ensembles too.
            EXPECT_EQ(track::speech::sing_phrase(*prepared), *rendered) << singers << " singers";
        }
    }
    // A bad voice is reported while preparing, with the same message that render_phrase gives.
    auto failed = track::speech::prepare_phrase("v", voice_sound("tenor"), curved);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "unknown voice 'tenor'");
}

TEST(RenderPhrase, VolumesOfTheNotesAndTheSound) {
    std::vector<PhraseNote> notes = {phrase_note("la", 0, 0.5f), phrase_note("lo", 0.5f, 0.5f)};
    notes[0].volume = 0.5f;
    notes[1].volume = 2;
    notes[1].volume_curve = {{0, 1, false, false}, {1, 0, false, false}};
    for (const float gain : {1.0f, 0.8f}) {
        const Sound sound = voice_sound("male", 0, gain);
        auto sung = render_phrase("v", sound, notes);
        auto phonemes = phrase_phonemes("v", notes);
        ASSERT_TRUE(sung && phonemes);
        // The reference sings the same phonemes directly, without any volume. What render_phrase
        // adds for a single singer must then be the volume factors alone.
        const auto plain =
            vocalizer::sing::sing(phonemes->notes, *vocalizer::Voice::from_str("male"), 44100);
        ASSERT_EQ(sung->size(), plain.size());
        // The first note ends at 0.5 s, sample 22050. Up to there the factor is constant: the
        // note's 0.5 times the sound's gain.
        for (std::size_t i = 0; i < 22050; i += 7)
            ASSERT_EQ((*sung)[i], plain[i] * (0.5f * gain)) << i;
        for (std::size_t i = 22050; i < plain.size(); i += 7) {
            // Runs from 0 to 1 over the second note, because the volume curve is laid over the
            // note's length and not over seconds. Halfway, at sample 33075, x is 0.5 and the
            // factor is 2 * gain * 0.5, which equals the gain. A note volume above 1 is applied in
            // full.
            const float x = static_cast<float>(i - 22050) / 22050;
            ASSERT_NEAR((*sung)[i], plain[i] * 2 * gain * (1 - x), 1e-6f) << i;
        }
    }
}

TEST(RenderPhrase, EnsemblesAreAtMost18MillisecondsLongerAndKeepTheLastNotesEndVolume) {
    std::vector<PhraseNote> notes = {phrase_note("do'ri", 0, 0.6f), phrase_note("mi", 0.6f, 0.6f),
                                     phrase_note("sol", 1.2f, 0.8f)};
    const auto solo = render_phrase("v", voice_sound("female"), notes);
    for (const std::size_t singers : {2u, 3u, 5u}) {
        const auto many = render_phrase("v", voice_sound("female", singers), notes);
        ASSERT_TRUE(solo && many);
        EXPECT_GE(many->size(), solo->size());
        // 0.018 s times 44100 is 793.8, so at most 793 whole samples may be added.
        EXPECT_LE(many->size(), solo->size() + 793) << singers;  // 18 ms
        // The mix peaks at 0.9 whatever the number of singers, so more voices do not make it
        // louder.
        EXPECT_NEAR(peak(*many), 0.9f, 1e-6f);
    }
    // A last note that fades to nothing leaves the late singers silent past its end.
    notes.back().volume_curve = {{0, 1, false, false}, {1, 0, false, false}};
    const auto faded = render_phrase("v", voice_sound("female", 4), notes);
    ASSERT_TRUE(faded);
    // Makes sure that there are samples past the 2 s of the notes; otherwise the last loop would
    // have nothing to check. It also keeps the range of 80000 samples below within bounds.
    ASSERT_GT(faded->size(), 88200u);
    // Rules out a result that is silent throughout, which would pass the check for zeros.
    EXPECT_GT(peak(std::vector<float>(faded->begin(), faded->begin() + 80000)), 0.1f);
    // The volume at the end of the curve, 0, keeps applying after the note, so these samples must
    // be exactly zero and not merely quiet.
    for (std::size_t i = 88200; i < faded->size(); ++i) ASSERT_EQ((*faded)[i], 0.0f) << i;
}

}  // namespace
