// One MIDI note as a model note: the sound tables, pitch, start, length, volume and bends.

#include "engine/track/midi/build_note.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/track/midi/drum_kit.hpp"
#include "engine/track/midi/instrument_tables.hpp"
#include "engine/track/midi/midi_reader.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace track::midi {
namespace {

using song::WavePoint;
using song::note::Note;
using song::note::NoteSegment;

// The timing of a file without tempo events at that division: 120 bpm, a beat per division.
NoteTiming steady(std::uint32_t ticks_per_beat) {
    static std::map<std::uint32_t, TempoMap> maps;
    const auto found = maps.try_emplace(ticks_per_beat, MidiFile{}, ticks_per_beat).first;
    return {&found->second, 120};
}

NoteContext melodic(std::uint8_t program = 0, std::uint32_t ticks_per_beat = 96) {
    NoteContext context;
    context.channel = 0;
    context.timing = steady(ticks_per_beat);
    context.program = program;
    return context;
}

TEST(BuildNote, DrumKeysChooseTheirSound) {
    // The whole kit, written out key by key as the table reads.
    std::map<int, std::string> kit;
    const auto set = [&](std::initializer_list<int> keys, const char* sound) {
        for (int key : keys) kit[key] = sound;
    };
    set({35, 36}, "kick");
    set({37, 53, 56, 58, 65, 66, 67, 68, 75, 76, 77}, "rim");
    set({38, 40}, "snare");
    set({39}, "clap");
    set({41, 43, 45, 47, 48, 50, 60, 61, 62, 63, 64, 78, 79}, "tom");
    set({46, 49, 51, 52, 55, 57, 59, 80, 81}, "openhat");
    for (int key = 0; key < 128; ++key) {
        const auto found = kit.find(key);
        EXPECT_EQ(drum_hit(static_cast<std::uint8_t>(key)).sound,
                  found == kit.end() ? "hihat" : found->second)
            << key;
    }
}

TEST(BuildNote, ProgramsChooseTheirSound) {
    struct Row {
        std::vector<std::pair<int, int>> ranges;
        const char* sound;
    };
    const Row table[] = {
        {{{0, 5}}, "piano"},
        {{{6, 7}, {24, 29}, {46, 46}, {104, 105}}, "pluck"},
        {{{8, 10}, {14, 14}, {31, 31}, {112, 112}}, "glock"},
        {{{11, 13}, {108, 108}, {114, 114}}, "marimba"},
        {{{15, 15}, {107, 107}}, "koto"},
        {{{16, 19}, {30, 30}, {96, 103}, {109, 109}}, "drone"},
        {{{20, 23}, {68, 71}, {111, 111}}, "reed"},
        {{{32, 37}}, "bass"},
        {{{38, 39}}, "tri_bass"},
        {{{40, 45}, {48, 49}, {110, 110}}, "strings"},
        {{{47, 47}}, "timpani"},
        {{{50, 54}, {88, 95}}, "pad"},
        {{{55, 55}, {118, 118}}, "boom"},
        {{{56, 61}}, "horn"},
        {{{62, 63}, {82, 87}}, "lead"},
        {{{64, 67}}, "sax"},
        {{{72, 74}, {76, 76}}, "flute"},
        {{{75, 75}, {78, 79}}, "panflute"},
        {{{77, 77}}, "shaku"},
        {{{80, 80}}, "pulse1"},
        {{{81, 81}}, "lead_saw"},
        {{{106, 106}}, "shamisen"},
        {{{113, 113}, {115, 115}}, "rim"},
        {{{116, 116}}, "taiko"},
        {{{117, 117}}, "tom"},
        {{{119, 119}}, "openhat"},
        {{{120, 127}}, "noise_hit"},
    };
    std::map<int, std::string> expected;
    for (const Row& row : table)
        for (auto [first, last] : row.ranges)
            for (int p = first; p <= last; ++p)
                EXPECT_TRUE(expected.emplace(p, row.sound).second) << p;
    ASSERT_EQ(expected.size(), 128u);
    for (const auto& [program, sound] : expected) {
        EXPECT_EQ(program_sound(static_cast<std::uint8_t>(program)), sound) << program;
        EXPECT_EQ(build_note(melodic(static_cast<std::uint8_t>(program)), 60, 100, 0, 96).sound,
                  sound)
            << program;
    }
}

TEST(BuildNote, TrackNamesOfLibraryInstrumentsWinOverThePrograms) {
    const char* library[] = {"lead",  "marimba",  "glock",    "pluck",     "pad",     "bass",
                             "drone", "reed",     "flute",    "sax",       "piano",   "panflute",
                             "horn",  "strings",  "timpani",  "pulse1",    "pulse2",  "tri_bass",
                             "blip",  "arp",      "lead_saw", "noise_hit", "kick",    "tom",
                             "snare", "clap",     "rim",      "hihat",     "openhat", "pulse",
                             "grit",  "stab",     "razor",    "ping",      "boom",    "riser",
                             "koto",  "shamisen", "shaku",    "furin",     "taiko"};
    for (const char* name : library) EXPECT_TRUE(is_library_instrument(name)) << name;
    for (const char* other : {"Strings", "violin", "", "pulse3", "std:drums"})
        EXPECT_FALSE(is_library_instrument(other)) << other;

    struct Case {
        std::optional<std::string_view> track_name;
        std::uint8_t channel;
        std::string sound;
    };
    const Case cases[] = {
        {"STRINGS", 0, "strings"},    // lower-cased
        {"Tri_Bass", 3, "tri_bass"},  // any melodic channel
        {"Violin", 0, "sax"},         // not a library name: the program (65)
        {std::nullopt, 0, "sax"},
        {"strings", drum_channel, "kick"},  // drums go by key whatever the name
    };
    for (const Case& c : cases) {
        NoteContext context = melodic(65);
        context.channel = c.channel;
        context.track_name = c.track_name;
        EXPECT_EQ(build_note(context, 36, 100, 0, 96).sound, c.sound)
            << c.track_name.value_or("(none)");
    }
}

TEST(BuildNote, PitchStartLengthAndVolume) {
    struct Case {
        std::uint32_t ticks_per_beat;
        std::uint8_t channel;
        std::uint8_t key;
        std::uint64_t start, end;
        float pitch, start_beats, length;
    };
    const Case cases[] = {
        {96, 0, 69, 0, 96, 0, 0, 1},
        {96, 0, 81, 48, 72, 12, 0.5f, 0.25f},
        {480, 0, 0, 4800, 6000, -69, 10, 2.5f},
        {480, 0, 127, 0, 30, 58, 0, 0.0625f},                 // exactly a sixteenth of a beat
        {480, 0, 60, 0, 31, -9, 0, 31.0f / 480.0f},           // just over
        {480, 0, 60, 0, 29, -9, 0, 0.0625f},                  // just under: lengthened
        {480, 0, 60, 7, 7, -9, 7.0f / 480.0f, 0.0625f},       // no length at all
        {480, 0, 60, 100, 90, -9, 100.0f / 480.0f, 0.0625f},  // an end before the start
        {96, 0, 60, 3, 5000, -9, 3.0f / 96.0f, 4997.0f / 96.0f},
        // Drums: the kit's pitch and seconds (0.3 s and 1 s at 120 bpm), whatever the length.
        {96, drum_channel, 36, 96, 1000, -36, 1, 0.6f},
        {480, drum_channel, 81, 0, 1, 12, 0, 2.0f},
    };
    for (const Case& c : cases) {
        NoteContext context = melodic(0, c.ticks_per_beat);
        context.channel = c.channel;
        const Note note = build_note(context, c.key, 127, c.start, c.end);
        EXPECT_EQ(note.pitch, c.pitch) << int{c.key} << " " << c.start;
        EXPECT_EQ(note.start, c.start_beats) << c.start;
        EXPECT_EQ(note.duration(), c.length) << c.start << ".." << c.end;
        EXPECT_TRUE(note.segments.empty());
        EXPECT_EQ(note.last_segment, NoteSegment::hold(c.length));
        EXPECT_EQ(note.volume, 1.0f);
    }

    // (velocity / 127)², four decimals: 64 is 12 dB down, 32 24 dB, 16 36 dB.
    const std::pair<int, float> volumes[] = {{0, 0.0f},      {1, 0.0001f}, {16, 0.0159f},
                                             {32, 0.0635f},  {64, 0.254f}, {100, 0.62f},
                                             {126, 0.9843f}, {127, 1.0f}};
    for (auto [velocity, volume] : volumes) {
        EXPECT_EQ(velocity_volume(static_cast<std::uint8_t>(velocity)), volume) << velocity;
        EXPECT_EQ(build_note(melodic(), 60, static_cast<std::uint8_t>(velocity), 0, 96).volume,
                  volume);
    }
}

TEST(BuildNote, StartAndLengthFollowTheTempoMap) {
    // 120 bpm, 60 from tick 96, 240 from tick 192 (96 ticks per beat).
    const auto file = read_midi(testing::smf(
        1, 96, {testing::Track().tempo(0, 500000).tempo(96, 1000000).tempo(96, 250000)}));
    ASSERT_TRUE(file);
    const TempoMap map(*file, 96);
    struct Case {
        double song_bpm;
        std::uint64_t start, end;
        float start_beats, length;
    };
    const Case cases[] = {
        {120, 0, 96, 0, 1},
        {120, 48, 144, 0.5f, 1.5f},  // half a beat at 120, half a beat at 60
        {120, 96, 288, 1, 2.5f},     // a beat at 60, a beat at 240
        {60, 96, 288, 0.5f, 1.25f},  // the same seconds in beats of 60
        {120, 192, 216, 3, 0.125f},
        {120, 192, 200, 3, 0.0625f},  // still at least a sixteenth
    };
    for (const Case& c : cases) {
        NoteContext context = melodic();
        context.timing = {&map, c.song_bpm};
        const Note note = build_note(context, 69, 127, c.start, c.end);
        EXPECT_FLOAT_EQ(note.start, c.start_beats) << c.start << " at " << c.song_bpm;
        EXPECT_FLOAT_EQ(note.duration(), c.length) << c.start << " at " << c.song_bpm;
    }
    // A drum hit lasts its seconds in beats of the song's tempo.
    NoteContext drums = melodic();
    drums.channel = drum_channel;
    drums.timing = {&map, 90};
    EXPECT_FLOAT_EQ(build_note(drums, 36, 100, 96, 97).duration(), 0.45f);
}

TEST(BuildNote, BendsHoldFromTheStartAndStepWhereTheyHappen) {
    EXPECT_EQ(bend_semitones(8192), 0.0f);
    EXPECT_EQ(bend_semitones(0), -2.0f);
    EXPECT_EQ(bend_semitones(16383), 2.0f * 8191.0f / 8192.0f);
    EXPECT_EQ(bend_semitones(4096), -1.0f);
    EXPECT_EQ(bend_semitones(12288), 1.0f);
    EXPECT_EQ(bend_semitones(12288, 12), 6.0f);
    EXPECT_EQ(bend_semitones(0, 12.5f), -12.5f);

    const std::vector<PitchBend> bends = {{0, 0.5f},    {100, 1.0f}, {150, -1.0f},
                                          {175, 0.25f}, {200, 2.0f}, {300, -2.0f}};
    const std::vector<PitchBend> back_to_centre = {{50, 0.0f}, {80, 1.0f}};
    struct Case {
        std::vector<PitchBend> bends;
        std::uint64_t start, end;
        std::vector<WavePoint> points;  // the curve laid over the note; empty = flat
    };
    const auto point = [](float x, float y) { return WavePoint{x, y, false, false}; };
    const Case cases[] = {
        // The bend on the start tick holds from the start; the one on the end tick is not inside.
        {bends,
         100,
         200,
         {point(0, 1), point(0.5f, 1), point(0.5f, -1), point(0.75f, -1), point(0.75f, 0.25f)}},
        // A bend before the start carries into the note.
        {bends, 110, 160, {point(0, 1), point(0.8f, 1), point(0.8f, -1)}},
        {bends, 201, 300, {point(0, 2)}},
        {bends, 0, 1, {point(0, 0.5f)}},
        {bends, 100, 100, {point(0, 1)}},
        // Nothing held and nothing inside: flat.
        {back_to_centre, 60, 70, {}},
        {back_to_centre, 0, 50, {}},
    };
    for (const Case& c : cases) {
        NoteContext context = melodic(0, 100);
        context.bends = c.bends;
        const Note note = build_note(context, 60, 100, c.start, c.end);
        const float length = std::max(static_cast<float>(c.end - c.start) / 100.0f, 0.0625f);
        Note expected = note;
        expected.set_trajectory(song::note::trajectory_from_curve(c.points, length));
        EXPECT_EQ(note.trajectory(), expected.trajectory()) << c.start << ".." << c.end;
        EXPECT_EQ(note.duration(), length);
    }

    // One bend half-way through a 2-beat note: unbent for the first beat, then a step.
    NoteContext context = melodic(0, 96);
    const std::vector<PitchBend> one = {{96, 1.0f}};
    context.bends = one;
    const Note bent = build_note(context, 60, 100, 0, 192);
    EXPECT_EQ(bent.segments,
              (std::vector<NoteSegment>{{0, 1, false, false}, {1, 0, false, false}}));
    EXPECT_EQ(bent.last_segment, NoteSegment::hold(1.0f));
    // A bend held from before, then two inside: the offset, then hold, step, hold, step.
    const std::vector<PitchBend> three = {{0, 0.5f}, {96, 1.0f}, {192, -1.0f}};
    context.bends = three;
    const Note stepped = build_note(context, 60, 100, 48, 240);
    EXPECT_EQ(stepped.segments, (std::vector<NoteSegment>{{0.5f, 0, false, false},
                                                          {0, 0.5f, false, false},
                                                          {0.5f, 0, false, false},
                                                          {0, 1, false, false},
                                                          {-2, 0, false, false}}));
    EXPECT_EQ(stepped.last_segment, NoteSegment::hold(0.5f));
    EXPECT_EQ(stepped.duration(), 2.0f);

    // Drums ignore bends.
    context.channel = drum_channel;
    EXPECT_EQ(build_note(context, 60, 100, 0, 192).trajectory(),
              (song::note::Trajectory{{}, NoteSegment::hold(0.4f)}));
}

}  // namespace
}  // namespace track::midi
