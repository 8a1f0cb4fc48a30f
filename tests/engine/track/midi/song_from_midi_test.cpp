// Whole files converted: the written text note for note, the layers and their names, the tempo
// and its warning, the motifs, and the three errors.

#include "engine/track/midi/song_from_midi.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/track/midi/midi_program.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace track::midi {
namespace {

using testing::smf;
using testing::Track;

// The converted document's canonical text, or the error's message.
std::string text_of(const std::string& bytes) {
    const auto converted = song_from_midi(bytes);
    // A failed conversion becomes ordinary text, so success and failure are checked with the same
    // string comparison. The prefix keeps them apart: the documents written out in full below
    // begin with "@import".
    if (!converted) return "error: " + converted.error().message();
    return converted->document.serialize();
}

// A failure is reported here and also returned as {"failed"}, so a caller expecting an empty list
// fails too and the missing result is not dereferenced.
std::vector<std::string> warnings_of(const std::string& bytes) {
    const auto converted = song_from_midi(bytes);
    // This has to be EXPECT: a fatal ASSERT returns without a value, which does not compile in a
    // function returning a vector. The message is evaluated only when the check fails, so error()
    // is not called on a good result.
    EXPECT_TRUE(converted) << converted.error().message();
    return converted ? converted->warnings : std::vector<std::string>{"failed"};
}

// The expected numbers rest on three conversions. 96 ticks are one beat, so 48 ticks are 0.5.
// Pitch is the key less 69, so key 60 is -9. Volume is (value / 127) squared, so velocity 100
// gives 0.62 and 64 gives 0.254; velocity 127 gives 1, which the note's line leaves out. The
// layer's @volume 0.62 is the same formula on the channel volume of 100 that holds when the file
// sets none.
TEST(SongFromMidi, TheWrittenDocumentNoteForNote) {
    Track conductor;
    // 60,000,000 / 400,000 gives the expected 150 bpm. This track has no notes and so gives no
    // layer, but it still counts as track 1, which is why the unnamed ones below become "Track 3"
    // and "Track 5".
    conductor.name(0, "Conductor").tempo(0, 400000).meta(0, 0x58, testing::bytes({3, 2, 24, 8}));
    Track strings;  // named after a library instrument, with surrounding spaces
    // The name wins over the program: 73 gives a flute in the motif test, but strings here. The
    // 3-tick note, 0.03125 beats, is raised to 0.0625. The next starts at tick 48 + 3 + 45 = 96,
    // beat 1. Its bend is (12288 - 8192) / 8192 = 0.5 of the default 2 semitones, at 24 of 48
    // ticks, so 0.5 of the note. Two points share that position, the old value and the new, which
    // makes the bend a step.
    strings.name(0, "  Strings  ")
        .program(0, 0, 73)
        .note(0, 0, 60, 100, 48)
        .note(0, 0, 72, 64, 3)  // shorter than a sixteenth of a beat
        .on(45, 0, 64, 127)
        .bend(24, 0, 12288)  // +1 half-way through the note
        .off(24, 0, 64)
        .bend(0, 0, 8192);
    Track drums;
    // On the drum channel the written length does not come from the note-off: the kick's 500 ticks
    // become 0.75 beats, 0.3 seconds at 150 bpm. The later starts still count those ticks: 96 +
    // 500 = 596 is beat 6.2083335, and 606 is beat 6.3125. Velocity 1 gives about 0.00006, written
    // as 0.0001.
    drums.note(96, 9, 36, 127, 500).note(0, 9, 42, 1, 10).note(0, 9, 99, 90, 10);
    Track violin;
    // "Violin" names the layer but is not what picks the instrument: program 40 gives strings
    // here, while the same name without a program gives piano in the last track.
    violin.name(0, "Violin").program(0, 1, 40).note(192, 1, 81, 80, 144);
    Track unnamed;
    unnamed.program(0, 2, 33).note(0, 2, 33, 100, 96 * 3);
    Track violin_again;
    violin_again.name(0, "Violin").note(0, 3, 69, 100, 96);
    const std::string file = smf(1, 96, {conductor, strings, drums, violin, unnamed, violin_again});
    // The comparison covers the whole text, so the order of the layers, the blank lines and the
    // digits printed for each float are fixed by this test too.
    EXPECT_EQ(text_of(file),
              "@import std:instruments\n"
              "\n"
              "# Songs\n"
              "\n"
              "## song\n"
              "@tempo 150\n"
              "@layer Strings\n"
              "@layer Track 3\n"
              "@layer Violin\n"
              "@layer Track 5\n"
              "@layer Violin 2\n"
              "\n"
              "# Layers\n"
              "\n"
              "## Strings\n"
              "@volume 0.62\n"
              "strings 0 -9 0.5 volume 0.62\n"
              "strings 0.5 3 0.0625 volume 0.254\n"
              "strings 1 -5 0.5\n"
              "  pitch 0 0 linear, 0.5 0 linear, 0.5 1, 1 1 linear\n"
              "\n"
              "## Track 3\n"
              "@volume 0.62\n"
              "kick 1 -36 0.75\n"
              "hihat 6.2083335 0 0.19999999 volume 0.0001\n"
              "hihat 6.3125 0 0.25 volume 0.5022\n"
              "\n"
              "## Violin\n"
              "@volume 0.62\n"
              "strings 2 12 1.5 volume 0.3968\n"
              "\n"
              "## Track 5\n"
              "@volume 0.62\n"
              "bass 0 -36 3 volume 0.62\n"
              "\n"
              "## Violin 2\n"
              "@volume 0.62\n"
              "piano 0 0 1 volume 0.62\n");
    EXPECT_TRUE(warnings_of(file).empty());

    // The text loads as the player loads it.
    const auto converted = song_from_midi(file);
    ASSERT_TRUE(converted);
    // Matching text does not prove that the document can be played, so it is also turned into a
    // program.
    const auto program = program_from_converted(converted->document);
    ASSERT_TRUE(program) << program.error().message();
    EXPECT_EQ(program->entry, "song");
    // Exact equality works because 6.3125 and 0.25 are both exact in a binary float.
    EXPECT_EQ(program->song_length("song"), 6.3125f + 0.25f);  // the last hihat ends it
}

TEST(SongFromMidi, TheThreeErrors) {
    // The builder's calls return a reference to the temporary Track, so the result has to be
    // copied into a value here. A reference to it would dangle after this statement.
    const Track good = Track().note(0, 0, 60, 100, 96);
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    // The SMPTE case has to stay first, because the checks after the loop use cases[0]. A division
    // with its top bit set, such as 0xE728, means timecode. A note-on with velocity 0 is a
    // release, so the track holding just that and a note-off has no notes. Track numbers in
    // messages count from 1.
    const std::vector<Case> cases = {
        // Timecode timing is refused before any track is read, even a broken one.
        {"SMPTE timing", testing::header(1, 2, 0xE728) + good.chunk() + "MTrk\xFF",
         "SMPTE timecode timing is not supported"},
        {"SMPTE timing, 30 frames", smf(0, 0xE250, {good}),
         "SMPTE timecode timing is not supported"},
        {"no notes in the only track", smf(0, 96, {Track().name(0, "Empty").program(0, 0, 5)}),
         "no notes found"},
        {"only notes never struck", smf(1, 96, {Track().off(0, 0, 60).on(0, 0, 61, 0)}),
         "no notes found"},
        {"no tracks", testing::header(1, 0, 96), "no notes found"},
        {"no ticks per beat", smf(1, 0, {good}),
         "could not parse MIDI data: the header gives 0 ticks per beat"},
        {"a broken track", smf(1, 96, {good, Track().raw(0, testing::bytes({0x40}))}),
         "could not parse MIDI data: track 2: data byte 0x40 without a running status"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.bytes), "error: " + c.message) << c.name;

    const auto smpte = song_from_midi(cases[0].bytes);
    ASSERT_FALSE(smpte);
    // The message alone does not show which alternative the error holds, so the type is checked as
    // well. The null cause shows that no other error lies beneath it.
    EXPECT_TRUE(std::holds_alternative<MidiImportError::SmpteTiming>(smpte.error().value()));
    EXPECT_EQ(smpte.error().cause(), nullptr);
}

TEST(SongFromMidi, TheTempoAtTheFirstNotePlaysAndItsChangesAreReported) {
    // The note spans ticks 0 to 96, so in the cases that use it a tempo change has to come before
    // tick 96 to be heard.
    const Track notes = Track().note(0, 0, 60, 100, 96);
    struct Case {
        std::vector<Track> tracks;
        std::string tempo_line;
        std::vector<std::string> warnings;
    };
    // The tempo is 60,000,000 divided by the microseconds, so 333333 gives 180.00018. A warning
    // names the lowest and highest tempo heard, not the first and last. In the count-in case the
    // note spans ticks 96 to 192 and hears 150, 80 from tick 120 and 150 again from tick 168: 2
    // changes, from 80 to 150. The count-in's 60 is left out of both the count and the range.
    const std::vector<Case> cases = {
        {{notes}, "@tempo 120", {}},
        {{Track().tempo(0, 600000), notes}, "@tempo 100", {}},
        {{Track().tempo(0, 333333), notes}, "@tempo 180.00018", {}},
        // A change after the last note is not heard.
        {{Track().tempo(0, 1000000).tempo(960, 500000), notes}, "@tempo 60", {}},
        {{Track().tempo(0, 1000000).tempo(48, 500000), notes},
         "@tempo 60",
         {"tempo changes are followed: 1 change from 60 to 120 bpm"}},
        // On one tick the later track's tempo holds; a change as the last note ends is not heard.
        {{Track().tempo(96, 750000), Track(notes).tempo(0, 500000), Track().tempo(0, 400000)},
         "@tempo 150",
         {}},
        // A count-in before the first note does not set the song's tempo.
        {{Track().tempo(0, 1000000).tempo(96, 400000).tempo(24, 750000).tempo(48, 400000),
          Track().note(96, 0, 60, 100, 96)},
         "@tempo 150",
         {"tempo changes are followed: 2 changes from 80 to 150 bpm"}},
        // A tempo of 0 microseconds or of the wrong size is no tempo.
        {{Track().tempo(0, 0).meta(0, 0x51, "\x07\xA1").tempo(0, 500000), notes}, "@tempo 120", {}},
    };
    for (const Case& c : cases) {
        const std::string file = smf(1, 96, c.tracks);
        const std::string text = text_of(file);
        // The newlines on both sides make this match a whole line; without them "@tempo 180" would
        // also be found in "@tempo 180.00018".
        EXPECT_NE(text.find("\n" + c.tempo_line + "\n"), std::string::npos) << text;
        EXPECT_EQ(warnings_of(file), c.warnings) << c.tempo_line;
    }
}

TEST(SongFromMidi, LayerNamesAreUniqueAndTracksWithoutNotesGiveNone) {
    // The lambda returns a Track by value, copied from the temporary before it is destroyed. The
    // name can hold NUL bytes because it is passed as a string with its own length.
    const auto named = [](std::string name) {
        return Track().name(0, name).note(0, 0, 60, 100, 96);
    };
    // A name already taken gets the first free number: the third "Bass" becomes "Bass 3", as "Bass
    // 2" is in use, and the track really called "Bass 2" then becomes "Bass 2 2". The silent track
    // gives no layer but keeps its place in the count. Trailing NULs are dropped, which makes that
    // name one more "Bass". Bytes that are not valid UTF-8 become U+FFFD, and a name of spaces
    // counts as none.
    const std::string file = smf(
        1, 96,
        {named("Bass"), Track().name(0, "Silent"), Track().note(0, 0, 60, 100, 96), named("Bass"),
         named("Track 3"), named("Bass"), named("Bass 2"), named(std::string("Bass\0\0", 6)),
         named("\x83x\x83"), Track().name(0, "   ").note(0, 0, 60, 100, 96)});
    const auto converted = song_from_midi(file);
    ASSERT_TRUE(converted) << converted.error().message();
    const auto& document = converted->document;
    const std::vector<std::string> expected = {"Bass",      "Track 3",       "Bass 2",
                                               "Track 3 2", "Bass 3",        "Bass 2 2",
                                               "Bass 4",    "\uFFFDx\uFFFD", "Track 10"};
    ASSERT_EQ(document.sections.songs.items.size(), 1u);
    EXPECT_EQ(document.sections.songs.items[0].name, "song");
    // The song refers to its layers by name, so its list and the layers section have to agree in
    // names and order.
    EXPECT_EQ(document.sections.songs.items[0].value.layers, expected);
    std::vector<std::string> layers;
    for (const auto& item : document.sections.layers.items) {
        layers.push_back(item.name);
        // The name is held twice, by the item and by the layer inside it, and the two have to
        // match.
        EXPECT_EQ(item.value.name, item.name);
    }
    EXPECT_EQ(layers, expected);
}

TEST(SongFromMidi, RepeatedPhrasesBecomeMotifsOrderedByName) {
    // Track 2 and track 10 each play a 4-note phrase twice, the second time a fifth higher.
    const auto phrase_twice = [](int channel, int program) {
        Track track;
        track.program(0, channel, program);
        // Each phrase is four notes of 48 ticks, 2 beats in all. The 96-tick gap before the second
        // puts it at beat 3. It starts on key 67 instead of 60, hence transpose -2 after -9.
        for (int transpose : {0, 7})
            for (int i = 0; i < 4; ++i)
                track.note(i == 0 && transpose ? 96 : 0, channel, 60 + transpose + i * 2, 100, 48);
        return track;
    };
    // The tracks left empty give no layers but set the numbers 2 and 10, whose order as text
    // differs from their order as numbers.
    std::vector<Track> tracks(10);
    tracks[1] = phrase_twice(0, 73);
    tracks[9] = phrase_twice(1, 0);
    const std::string file = smf(1, 96, tracks);
    // Layers keep the order of the tracks, while motifs are sorted as text, so "midi_track10"
    // comes before "midi_track2". The two motifs have the same notes but stay separate, one for
    // each track. Motif notes are relative to the phrase's first note, and the key is carried by
    // the transpose.
    EXPECT_EQ(text_of(file),
              "@import std:instruments\n"
              "\n"
              "# Songs\n"
              "\n"
              "## song\n"
              "@tempo 120\n"
              "@layer Track 2\n"
              "@layer Track 10\n"
              "\n"
              "# Layers\n"
              "\n"
              "## Track 2\n"
              "@volume 0.62\n"
              "motif midi_track2_motif1 0 flute transpose -9\n"
              "motif midi_track2_motif1 3 flute transpose -2\n"
              "\n"
              "## Track 10\n"
              "@volume 0.62\n"
              "motif midi_track10_motif1 0 piano transpose -9\n"
              "motif midi_track10_motif1 3 piano transpose -2\n"
              "\n"
              "# Motifs\n"
              "\n"
              "## midi_track10_motif1\n"
              "0 0 0.5 volume 0.62\n"
              "0.5 2 0.5 volume 0.62\n"
              "1 4 0.5 volume 0.62\n"
              "1.5 6 0.5 volume 0.62\n"
              "\n"
              "## midi_track2_motif1\n"
              "0 0 0.5 volume 0.62\n"
              "0.5 2 0.5 volume 0.62\n"
              "1 4 0.5 volume 0.62\n"
              "1.5 6 0.5 volume 0.62\n");
}

TEST(SongFromMidi, TheDocumentReadsBackAsItWasWritten) {
    // Pedal, re-strikes, bends, drums and a repeated phrase in one file (at 96 ticks per beat,
    // so that the phrase's relative starts are exact in 32-bit floats).
    Track melody;
    melody.name(0, "Lead");
    // Three equal bars of six notes, 48 ticks apart, provide the repeated phrase that the last
    // check of this test relies on.
    for (int bar = 0; bar < 3; ++bar)
        for (int i = 0; i < 6; ++i)
            melody.note(i == 0 && bar ? 48 : 0, 0, 62 + (i * 3) % 7, 90, 24);
    // On channel 1 the key goes up after 10 ticks but the pedal 50 ticks later. On channel 0 key
    // 70 is struck again 31 ticks after its first strike with no note-off between, and it gets
    // none later either, so the track's end 400 ticks after the last bend is what closes the file.
    melody.pedal(0, 1, true)
        .note(0, 1, 50, 70, 10)
        .pedal(50, 1, false)
        .on(0, 0, 70, 100)
        .bend(7, 0, 3000)
        .bend(13, 0, 15000)
        .on(11, 0, 70, 80)
        .bend(5, 0, 8192)
        .end(400);
    Track drums;
    for (int i = 0; i < 16; ++i) drums.note(i ? 24 : 0, 9, i % 3 ? 42 : 36, 100, 12);
    const auto converted = song_from_midi(smf(1, 96, {melody, drums}));
    ASSERT_TRUE(converted) << converted.error().message();
    const std::string text = converted->document.serialize();
    const auto again = multisong::TrackDocument::parse_with(text, false);
    ASSERT_TRUE(again) << again.error().message();
    // Equal text shows that writing is stable, but a value that serialize() dropped would be
    // absent from both texts. Comparing the sections and meta below catches such a loss.
    EXPECT_EQ(again->serialize(), text);
    // The parsed preamble keeps the blank line after the import; everything else is equal.
    EXPECT_EQ(again->sections, converted->document.sections);
    EXPECT_EQ(again->meta, converted->document.meta);
    // Without a motif in the document, the checks above would pass without having tested how
    // motifs are read back.
    EXPECT_FALSE(converted->document.sections.motifs.items.empty()) << text;
}

TEST(SongFromMidi, TheShippedExampleConverts) {
    // Binary mode matters, since a text-mode stream may change line-end bytes on some platforms
    // and so damage the MIDI data.
    std::ifstream in(std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "examples" / "pocket-march.mid",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto converted = song_from_midi(bytes);
    ASSERT_TRUE(converted) << converted.error().message();
    EXPECT_EQ(converted->warnings,
              std::vector<std::string>{"tempo changes are followed: 1 change from 100 to 120 bpm"});
    const auto& sections = converted->document.sections;
    EXPECT_EQ(sections.songs.items.at(0).value.tempo, 100.0f);
    EXPECT_EQ(sections.songs.items.at(0).value.layers,
              (std::vector<std::string>{"Flute", "Bass line", "Kit"}));
    // The example has to exercise motifs too, and its document has to load as a program.
    EXPECT_FALSE(sections.motifs.items.empty());
    EXPECT_TRUE(program_from_converted(converted->document));
}

TEST(SongFromMidi, NotesWithManyBendsReadBackAsTheyWereConverted) {
    // Found by the fuzzer: notes whose bends crowd their first ticks (some on one tick). The
    // text loads, and what it reads back as is the converted notes: same starts and pitches,
    // lengths equal to float rounding, the same bends.
    for (const char* name : {"bends_inside_chunks.mid", "bends_drift.mid"}) {
        // The trace names the seed file in a failure. A failed ASSERT leaves the whole test, so
        // the second file is not tried if the first stops on one.
        SCOPED_TRACE(name);
        std::ifstream in(
            std::filesystem::path(TALLOWHORN_SOURCE_DIR) / "fuzz" / "seeds" / "midi" / name,
            std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened reads as an empty string, so this tells a missing seed
        // apart from a failed conversion.
        ASSERT_FALSE(bytes.empty());
        const auto converted = song_from_midi(bytes);
        ASSERT_TRUE(converted) << converted.error().message();
        const std::string text = converted->document.serialize();
        // This makes sure the seed still yields bends; otherwise the comparison of curves below
        // could pass on empty ones.
        EXPECT_NE(text.find("\n  pitch "), std::string::npos);
        ASSERT_TRUE(program_from_converted(converted->document));
        const auto again = multisong::TrackDocument::parse_with(text, false);
        ASSERT_TRUE(again) << again.error().message();
        const auto& ours = converted->document.sections.layers.items;
        const auto& read = again->sections.layers.items;
        // The sizes are asserted at each level before indexing, as the loops count over our side
        // and read the parsed side at the same index.
        ASSERT_EQ(read.size(), ours.size());
        for (std::size_t l = 0; l < ours.size(); ++l) {
            ASSERT_EQ(read[l].value.notes.size(), ours[l].value.notes.size());
            for (std::size_t i = 0; i < ours[l].value.notes.size(); ++i) {
                const song::note::Note& a = ours[l].value.notes[i];
                const song::note::Note& b = read[l].value.notes[i];
                EXPECT_EQ(b.start, a.start);
                EXPECT_EQ(b.pitch, a.pitch);
                // The tolerance grows with the note: a length of 4 beats may differ by 4e-6. Start
                // and pitch have to come back exactly.
                EXPECT_NEAR(b.duration(), a.duration(), a.duration() * 1e-6f);
                const auto bends_a = a.pitch_curve(), bends_b = b.pitch_curve();
                ASSERT_EQ(bends_b.size(), bends_a.size());
                for (std::size_t p = 0; p < bends_a.size(); ++p) {
                    EXPECT_EQ(bends_b[p].y, bends_a[p].y);
                    // A bend's position is a fraction of the note, from 0 to 1, so a fixed
                    // tolerance is enough here, unlike for the length.
                    EXPECT_NEAR(bends_b[p].x, bends_a[p].x, 1e-6f);
                }
            }
        }
    }
}

// The part of the text from "# Layers" on.
std::string layers_of(const std::string& text) {
    const std::size_t at = text.find("# Layers\n");
    // If the heading is missing, the whole text is returned, so a failed comparison shows all of
    // it. What follows the layers is kept as well, so an unexpected motifs section would also fail
    // a case.
    return at == std::string::npos ? text : text.substr(at);
}

// Starts and lengths are beats at the tempo of the first note, so tempo changes are followed by
// rescaling the notes. After a count-in beat at 60 bpm, which lasts 1 second, the first note at
// 120 bpm is written at beat 2. When 120 doubles to 240, a beat of the file is written as 0.5, and
// at 60 bpm as 2.
TEST(SongFromMidi, EachRuleOfPlayingAFileAsItIsWritten) {
    using testing::bytes;
    struct Case {
        std::string name;
        std::string file;
        float tempo;
        std::string layers;
        std::vector<std::string> warnings;
        // When the last note ends, from the tempo map by hand.
        double seconds;
    };
    // A ramp: sixteen tempos a quarter beat apart, 500,000 µs per beat less 10,000 each time.
    Track ramp;
    // The long note's 384 ticks cover all sixteen steps: 0.25 * (16 * 0.5 - 0.01 * 120) = 1.7
    // seconds, or 3.4 beats at 120 bpm. The next beat runs at 350,000 µs, so it is 0.7 beats long
    // and ends at 2.05 seconds.
    for (int k = 0; k < 16; ++k)
        ramp.tempo(k ? 24 : 0, static_cast<std::uint32_t>(500000 - 10000 * k));
    // Pan is measured from 64, so 112 gives 48 / 63 = 0.7619. A layer's @volume is that of its
    // loudest note: after 127, a channel volume of 90 leaves the second note at 0.5022. Expression
    // 64 gives 0.254 by the same formula. Data bytes above 127 count as 127: key 0xC5 becomes 127,
    // pitch 58, where masking the top bit would give 69, pitch 0. The kick is 0.6 beats at 120
    // bpm, again 0.3 seconds.
    const std::vector<Case> cases = {
        {"a one-beat count-in at 60 bpm, then 120",
         smf(1, 96,
             {Track().tempo(0, 1000000).tempo(96, 500000),
              Track().note(96, 0, 69, 127, 96).note(0, 0, 71, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 2\n"
         "@volume 0.62\n"
         "piano 2 0 1\n"
         "piano 3 2 1\n",
         {},
         2.0},
        {"the tempo doubles, then falls to a quarter",
         smf(1, 96,
             {Track().tempo(0, 500000).tempo(192, 250000).tempo(192, 1000000),
              Track()
                  .note(0, 0, 69, 127, 96)
                  .note(0, 0, 69, 127, 96)
                  .note(0, 0, 69, 127, 96)
                  .note(0, 0, 69, 127, 96)
                  .note(0, 0, 69, 127, 96)
                  .note(0, 0, 69, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 2\n"
         "@volume 0.62\n"
         "piano 0 0 1\n"
         "piano 1 0 1\n"
         "piano 2 0 0.5\n"
         "piano 2.5 0 0.5\n"
         "piano 3 0 2\n"
         "piano 5 0 2\n",
         {"tempo changes are followed: 2 changes from 60 to 240 bpm"},
         3.5},
        {"a ramp of fifteen changes",
         smf(1, 96, {ramp, Track().note(0, 0, 69, 127, 384).note(0, 0, 72, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 2\n"
         "@volume 0.62\n"
         "piano 0 0 3.4\n"
         "piano 3.4 3 0.7\n",
         {"tempo changes are followed: 15 changes from 120 to 171.43 bpm"},
         2.05},
        {"pans: hard left, hard right, three quarters right; later changes are not followed",
         smf(1, 96,
             {Track()
                  .controller(0, 0, 10, 0)
                  .note(0, 0, 69, 127, 96)
                  .controller(0, 0, 10, 127)
                  .note(0, 0, 69, 127, 96),
              Track().controller(0, 1, 10, 127).note(0, 1, 69, 127, 96),
              Track().controller(0, 2, 10, 112).note(0, 2, 69, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 1\n"
         "@volume 0.62 @pan -1\n"
         "piano 0 0 1\n"
         "piano 1 0 1\n"
         "\n"
         "## Track 2\n"
         "@volume 0.62 @pan 1\n"
         "piano 0 0 1\n"
         "\n"
         "## Track 3\n"
         "@volume 0.62 @pan 0.7619\n"
         "piano 0 0 1\n",
         {},
         1.0},
        {"channel volume: the loudest note sets the layer's, softer ones keep the ratio",
         smf(1, 96,
             {Track()
                  .controller(0, 0, 7, 127)
                  .note(0, 0, 69, 127, 96)
                  .controller(0, 0, 7, 90)
                  .note(0, 0, 69, 127, 96),
              Track().controller(0, 1, 7, 64).note(0, 1, 69, 64, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 1\n"
         "piano 0 0 1\n"
         "piano 1 0 1 volume 0.5022\n"
         "\n"
         "## Track 2\n"
         "@volume 0.254\n"
         "piano 0 0 1 volume 0.254\n",
         {},
         1.0},
        {"expression scales the notes that follow",
         smf(1, 96,
             {Track()
                  .controller(0, 0, 7, 127)
                  .note(0, 0, 69, 127, 96)
                  .controller(0, 0, 11, 64)
                  .note(0, 0, 69, 127, 96)
                  .controller(0, 0, 11, 127)
                  .note(0, 0, 69, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 1\n"
         "piano 0 0 1\n"
         "piano 1 0 1 volume 0.254\n"
         "piano 2 0 1\n",
         {},
         1.5},
        {"format 0 with three channels",
         smf(0, 96,
             {Track()
                  .name(0, "Band")
                  .note(0, 9, 36, 127, 96)
                  .note(0, 1, 57, 127, 96)
                  .note(0, 0, 69, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Band · ch 1\n"
         "@volume 0.62\n"
         "piano 2 0 1\n"
         "\n"
         "## Band · ch 2\n"
         "@volume 0.62\n"
         "piano 1 -12 1\n"
         "\n"
         "## Band · ch 10\n"
         "@volume 0.62\n"
         "kick 0 -36 0.6\n",
         {},
         1.5},
        {"a bend range of 12 semitones",
         smf(1, 96,
             {Track()
                  .controller(0, 0, 101, 0)
                  .controller(0, 0, 100, 0)
                  .controller(0, 0, 6, 12)
                  .controller(0, 0, 38, 0)
                  .on(0, 0, 69, 127)
                  .bend(48, 0, 12288)
                  .off(48, 0, 69)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 1\n"
         "@volume 0.62\n"
         "piano 0 0 1\n"
         "  pitch 0 0 linear, 0.5 0 linear, 0.5 6, 1 6 linear\n",
         {},
         0.5},
        {"a bend held before the note",
         smf(1, 96, {Track().bend(0, 0, 4096).note(96, 0, 69, 127, 96)}),
         120,
         "# Layers\n"
         "\n"
         "## Track 1\n"
         "@volume 0.62\n"
         "piano 1 0 1\n"
         "  pitch 0 -1, 1 -1 linear\n",
         {},
         1.0},
        {"data bytes of 128 or more",
         smf(1, 96,
             {Track()
                  .raw(0, bytes({0x90, 69, 0xFF}))
                  .raw(96, bytes({69, 0}))
                  .raw(0, bytes({0xB0, 7, 0x90}))
                  .raw(0, bytes({0x90, 0xC5, 0x80}))
                  .raw(48, bytes({0x80, 0xC5, 0}))}),
         120,
         "# Layers\n"
         "\n"
         "## Track 1\n"
         "piano 0 0 1 volume 0.62\n"
         "piano 1 58 0.5\n",
         {},
         0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = song_from_midi(c.file);
        ASSERT_TRUE(converted) << converted.error().message();
        const std::string text = converted->document.serialize();
        EXPECT_EQ(layers_of(text), c.layers);
        EXPECT_EQ(converted->warnings, c.warnings);
        const auto program = program_from_converted(converted->document);
        ASSERT_TRUE(program) << program.error().message();
        // The length is asserted first because it is dereferenced in the last check.
        ASSERT_TRUE(program->song_length("song"));
        const float tempo = program->entry_song()->tempo;
        EXPECT_EQ(tempo, c.tempo);
        // Beats times 60 / tempo gives seconds, checked apart from the text. In the doubling case
        // the last note ends at beat 5 + 2 = 7, and 7 * 60 / 120 = 3.5. A wrong song tempo with
        // notes scaled to match would still pass here, so the tempo has its own check.
        EXPECT_NEAR(*program->song_length("song") * 60.0 / tempo, c.seconds, 1e-5);
    }
}

}  // namespace
}  // namespace track::midi
