// The reader on hand-built files: what each event kind yields, and the reason a broken file
// gives.

#include "engine/track/midi/midi_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track/midi/song_from_midi.hpp"
#include "tests/engine/track/midi/smf_builder.hpp"

namespace track::midi {
namespace {

using testing::bytes;
using testing::header;
using testing::smf;
using testing::Track;
using testing::vlq;

// The expected form of a channel message. Kind and payload keep their defaults, so a comparison
// also checks that the reader leaves the payload unset. Messages with one data byte omit d2, which
// requires data2 to read as 0.
MidiEvent channel(std::uint32_t delta, std::uint64_t tick, int status, int d1, int d2 = 0) {
    MidiEvent e;
    e.delta = delta;
    e.tick = tick;
    e.status = static_cast<std::uint8_t>(status);
    e.data1 = static_cast<std::uint8_t>(d1);
    e.data2 = static_cast<std::uint8_t>(d2);
    return e;
}

// The expected form of an event that carries bytes. For a meta event the status is the meta type,
// such as 0x03, and not the 0xFF that introduces it; 0xF0 and 0xF7 tell a system-exclusive event
// from an escape.
MidiEvent with_payload(std::uint32_t delta, std::uint64_t tick, EventKind kind, int status,
                       std::string payload) {
    MidiEvent e;
    e.delta = delta;
    e.tick = tick;
    e.kind = kind;
    e.status = static_cast<std::uint8_t>(status);
    e.payload = std::move(payload);
    return e;
}

// One track chains the event kinds, so a wrong length in one event would shift everything after
// it. The first argument of each builder call is a delta; the expected list gives it again beside
// the running sum, for example deltas 0, 10, 5, 0, 7 give ticks 0, 10, 15, 15, 22.
TEST(MidiReader, EveryEventKindWithAbsoluteTicksAndRunningStatus) {
    Track track;
    track.name(0, "Lead")
        .raw(0, bytes({0x91, 60, 100}))
        .raw(10, bytes({62, 90}))  // running status: note on, channel 2
        .meta(5, 0x01, "text")     // running status survives a meta event ...
        .raw(0, bytes({64, 80}))
        .sysex(7, bytes({0x7E, 0x7F, 0xF7}))  // ... and a system-exclusive one
        .raw(1, bytes({65, 0}))
        .raw(0, "\xF7" + vlq(2) + bytes({0x01, 0x02}))  // escape
        .program(3, 4, 17)
        .raw(0, bytes({18}))  // running program change: one data byte
        .raw(2, bytes({0xD5, 99}))
        .raw(1, bytes({0xA1, 60, 33}))
        .bend(0x3FFF, 1, 16383)
        .controller(0x4000, 0, 7, 100)
        .end(0x0FFFFFFF);
    const auto file = read_midi(smf(1, 96, {track}));
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->header, (MidiHeader{1, 1, 96}));
    ASSERT_EQ(file->tracks.size(), 1u);
    // 29 is the sum of the small deltas. The others sit on size limits of the variable-length
    // form: 0x3FFF is the largest of two bytes, 0x4000 the smallest of three and 0x0FFFFFFF the
    // largest of four, which puts the end at tick 268468251.
    const std::uint64_t end = 29 + 0x3FFF + 0x4000 + std::uint64_t{0x0FFFFFFF};
    // The bend of 16383 appears as two 7-bit halves, 0x7F and 0x7F. The lone byte 18 becomes a
    // full program change because 0xC4 is still the running status.
    const std::vector<MidiEvent> expected = {
        with_payload(0, 0, EventKind::Meta, 0x03, "Lead"),
        channel(0, 0, 0x91, 60, 100),
        channel(10, 10, 0x91, 62, 90),
        with_payload(5, 15, EventKind::Meta, 0x01, "text"),
        channel(0, 15, 0x91, 64, 80),
        with_payload(7, 22, EventKind::SysEx, 0xF0, bytes({0x7E, 0x7F, 0xF7})),
        channel(1, 23, 0x91, 65, 0),
        with_payload(0, 23, EventKind::Escape, 0xF7, bytes({0x01, 0x02})),
        channel(3, 26, 0xC4, 17),
        channel(0, 26, 0xC4, 18),
        channel(2, 28, 0xD5, 99),
        channel(1, 29, 0xA1, 60, 33),
        channel(0x3FFF, 29 + 0x3FFF, 0xE1, 0x7F, 0x7F),
        channel(0x4000, 29 + 0x3FFF + 0x4000, 0xB0, 7, 100),
        with_payload(0x0FFFFFFF, end, EventKind::Meta, 0x2F, ""),
    };
    EXPECT_EQ(file->tracks[0].events, expected);
}

TEST(MidiReader, ChunksHeadersAndTrackEnds) {
    Track a;
    a.note(0, 0, 60, 100, 10).end();
    Track b;
    b.note(4, 0, 62, 100, 10);  // no End-of-Track: ends with its chunk
    // A header may be longer than its six bytes of fields. The length of 8 covers the extra "xy",
    // which must be skipped to find the next chunk.
    std::string longer_header =
        "MThd" + testing::be32(8) + testing::be16(2) + testing::be16(2) + testing::be16(480) + "xy";
    // An End-of-Track before the chunk's end: the rest of the chunk is not read.
    std::string a_chunk = a.chunk();
    // Byte 7 is the low byte of the big-endian chunk length after the four-letter tag. It goes
    // from 12 to 15 to cover the three bytes appended below, with no carry into byte 6.
    a_chunk[7] = static_cast<char>(a_chunk[7] + 3);
    a_chunk += bytes({0x99, 0x99, 0x99});
    // Chunks of other kinds, one of them with length 0, stand before and between the tracks and do
    // not count towards the two promised. Once both are read, the trailing bytes are not parsed as
    // a chunk.
    const std::string file_bytes = longer_header + "XFIR" + testing::be32(3) + "abc" + a_chunk +
                                   "junk" + testing::be32(0) + b.chunk() + "trailing bytes";
    const auto file = read_midi(file_bytes);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->header, (MidiHeader{2, 2, 480}));
    ASSERT_EQ(file->tracks.size(), 2u);
    EXPECT_EQ(file->tracks[0].events.size(), 3u);
    EXPECT_EQ(file->tracks[0].events.back().status, meta_end_of_track);
    ASSERT_EQ(file->tracks[1].events.size(), 2u);
    // The note starts at tick 4 and lasts 10, so its release is at 14 with a delta of 10. The
    // builder writes release velocity 64.
    EXPECT_EQ(file->tracks[1].events[1], channel(10, 14, 0x80, 62, 64));

    // Format 0 and an empty track; the header's division word is kept whole.
    const auto empty = read_midi(header(0, 1, 0xE250) + Track().chunk());
    ASSERT_TRUE(empty);
    // The top bit of the division word 0xE250 marks SMPTE timing.
    EXPECT_TRUE(empty->header.smpte_timing());
    EXPECT_TRUE(empty->tracks[0].events.empty());
    // The header alone is enough here: three tracks are promised and none follows, yet reading it
    // does not fail.
    EXPECT_EQ(read_midi_header(header(1, 3, 480)), (MidiHeader{1, 3, 480}));
    // The top bit is masked off, so 0x81E0 gives 0x01E0, which is 480.
    EXPECT_EQ(MidiHeader(1, 1, 0x81E0).ticks_per_beat(), 0x01E0);
}

TEST(MidiReader, EachBrokenFileEndsWithItsReason) {
    Track good;
    good.note(0, 0, 60, 100, 10).end();
    // The valid base for the cut cases: a 14-byte header, then a track chunk of 8 bytes of tag and
    // length and 12 of events. Dropping the last two bytes therefore leaves 10 of the promised 12.
    const std::string one = smf(1, 96, {good});
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    // Each case breaks one thing, and the reason must name the right track and numbers. In the
    // five-byte delta, 0x81 0x80 0x80 0x80 all have the continuation bit set, so a fifth byte
    // would be needed. A sysex length of 0x7F asks for 127 bytes where two remain.
    const std::vector<Case> cases = {
        {"empty", "", "not a MIDI file (it does not start with MThd)"},
        {"other kind", "RIFF" + one.substr(4), "not a MIDI file (it does not start with MThd)"},
        {"header cut in its length", one.substr(0, 6), "the header is cut short"},
        {"header cut in its fields", one.substr(0, 12), "the header is cut short"},
        {"header too small", "MThd" + testing::be32(4) + bytes({0, 1, 0, 1}),
         "the header is 4 bytes long, at least 6 are needed"},
        {"format 3", header(3, 1, 96) + good.chunk(), "unknown file format 3"},
        {"no track at all", header(1, 1, 96), "the file ends before track 1 of 1"},
        {"more tracks promised than exist", header(1, 3, 96) + good.chunk() + good.chunk(),
         "the file ends before track 3 of 3"},
        {"track cut short", one.substr(0, one.size() - 2),
         "track 1 is 12 bytes long but only 10 remain"},
        {"other chunk past the end", header(1, 1, 96) + "XFIR" + testing::be32(100) + "abc",
         "a chunk of 100 bytes runs past the end of the file"},
        {"chunk header cut", header(1, 1, 96) + "MTrk" + bytes({0, 0}),
         "the file ends before track 1 of 1"},
        {"data byte without running status", smf(1, 96, {Track().raw(0, bytes({60, 100}))}),
         "track 1: data byte 0x3C without a running status"},
        // A byte of 128 or more where an event begins is a status, and 0xF1 is none of a file.
        {"high byte where an event begins",
         smf(1, 96, {Track().raw(0, bytes({0x90, 60, 0xFF})).raw(0, bytes({0xF1, 60, 0}))}),
         "track 1: status byte 0xF1 does not belong in a file"},
        {"high data byte, then cut", smf(1, 96, {Track().raw(0, bytes({0x90, 0xBC}))}),
         "track 1 ends inside an event"},
        {"system message in a track", smf(1, 96, {Track().raw(0, bytes({0xF8}))}),
         "track 1: status byte 0xF8 does not belong in a file"},
        {"event cut by its chunk", smf(1, 96, {good, Track().raw(0, bytes({0x90, 60}))}),
         "track 2 ends inside an event"},
        {"delta cut by its chunk", smf(1, 96, {Track().raw(0, bytes({0xC0, 1, 0x81}))}),
         "track 1 ends inside an event"},
        {"delta of five bytes",
         smf(1, 96, {Track().raw(0, bytes({0x90, 60, 1, 0x81, 0x80, 0x80, 0x80, 0x00, 60, 0}))}),
         "track 1: a delta time longer than 4 bytes"},
        {"meta length past its chunk", smf(1, 96, {Track().raw(0, bytes({0xFF, 0x03, 9, 'a'}))}),
         "track 1: a meta event of 9 bytes runs past the end of its chunk"},
        {"meta length of five bytes",
         smf(1, 96, {Track().raw(0, bytes({0xFF, 0x03, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}))}),
         "track 1: a length longer than 4 bytes"},
        {"sysex length past its chunk", smf(1, 96, {Track().raw(0, bytes({0xF0, 0x7F, 1, 2}))}),
         "track 1: a system-exclusive event of 127 bytes runs past the end of its chunk"},
        {"meta without its type", smf(1, 96, {Track().raw(0, bytes({0xFF}))}),
         "track 1 ends inside an event"},
    };
    for (const Case& c : cases) {
        const auto file = read_midi(c.bytes);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error().message(), c.reason) << c.name;
        // The importer fails with the same reason behind its prefix.
        const auto converted = song_from_midi(c.bytes);
        ASSERT_FALSE(converted) << c.name;
        EXPECT_EQ(converted.error().message(), "could not parse MIDI data: " + c.reason) << c.name;
        // The unprefixed reason stays available as the cause. The pointer is asserted before the
        // next line dereferences it.
        ASSERT_NE(converted.error().cause(), nullptr);
        EXPECT_EQ(converted.error().cause()->message(), c.reason);
    }
}

// High data bytes are clamped, not masked. Masking would turn velocity 0x80 into 0, which a note
// on treats as a release; clamping gives 127 and keeps the note sounding.
TEST(MidiReader, DataBytesOf128OrMoreInsideAMessageCountAs127) {
    struct Case {
        std::string name;
        std::string event;
        MidiEvent expected;
    };
    const std::vector<Case> cases = {
        {"velocity 0xFF", bytes({0x90, 60, 0xFF}), channel(0, 0, 0x90, 60, 127)},
        {"velocity 0x80, not a note off", bytes({0x91, 60, 0x80}), channel(0, 0, 0x91, 60, 127)},
        {"key and velocity", bytes({0x80, 0xC5, 0x90}), channel(0, 0, 0x80, 127, 127)},
        {"controller value", bytes({0xB3, 7, 0x9F}), channel(0, 0, 0xB3, 7, 127)},
        {"program, one data byte", bytes({0xC2, 0xF0}), channel(0, 0, 0xC2, 127)},
        {"bend", bytes({0xE0, 0x80, 0x80}), channel(0, 0, 0xE0, 127, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message, then a running-status note that must still read as one: nothing of the
        // high byte is taken for a status.
        Track track;
        // The second event brings its own status 0x95, so it reads the same after every case,
        // including the program change with its single data byte. The third depends on running
        // status and has a high velocity too.
        track.raw(0, c.event).raw(5, bytes({0x95, 61, 70})).raw(0, bytes({62, 0x81})).end();
        const auto file = read_midi(smf(0, 96, {track}));
        ASSERT_TRUE(file) << file.error().message();
        // The message under test, the two notes and the End-of-Track.
        ASSERT_EQ(file->tracks.at(0).events.size(), 4u);
        EXPECT_EQ(file->tracks[0].events[0], c.expected);
        EXPECT_EQ(file->tracks[0].events[1], channel(5, 5, 0x95, 61, 70));
        EXPECT_EQ(file->tracks[0].events[2], channel(0, 5, 0x95, 62, 127));
    }
}

// Tries each length from 0 to one byte short of the whole. The header promises two tracks and each
// chunk states its length, so wherever the cut falls, something promised is missing.
TEST(MidiReader, EveryCutOfAGoodFileFailsCleanly) {
    Track a;
    a.name(0, "piano").program(0, 0, 3).note(0, 0, 60, 100, 96).bend(0, 0, 9000).end();
    Track b;
    b.sysex(0, bytes({1, 2, 3})).note(96, 9, 36, 120, 10).end(5);
    const std::string whole = smf(1, 96, {a, b});
    // The uncut file must read, or the failures below would prove nothing about cutting.
    ASSERT_TRUE(read_midi(whole));
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(read_midi(whole.substr(0, size))) << "cut at " << size;
}

}  // namespace
}  // namespace track::midi
