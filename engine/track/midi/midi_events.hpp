#pragma once
// What a Standard MIDI File holds once read: its header values and, per track chunk, the timed
// events in file order. Plain values; the payloads are copies of the file's bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace track::midi {

enum class EventKind : std::uint8_t {
    Channel,  // a voice or mode message: note on/off, controller, program, bend, pressure
    Meta,     // 0xFF type length data
    SysEx,    // 0xF0 length data
    Escape,   // 0xF7 length data (a sysex continuation or raw bytes)
};

struct MidiEvent {
    // Ticks since the previous event of the track, and since the track's start.
    std::uint32_t delta = 0;
    std::uint64_t tick = 0;
    EventKind kind = EventKind::Channel;
    // Channel: the status byte 0x80..0xEF (running status resolved). Meta: the meta type.
    // SysEx: 0xF0. Escape: 0xF7.
    std::uint8_t status = 0;
    // The data bytes of a channel message; the second is 0 for the one-byte messages (program
    // change, channel pressure).
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // Meta, SysEx and Escape: the bytes after the length.
    std::string payload;

    std::uint8_t channel() const { return status & 0x0F; }
    // The message kind of a channel event: 0x80, 0x90, ..., 0xE0.
    std::uint8_t message() const { return status & 0xF0; }

    bool operator==(const MidiEvent&) const = default;
};

inline constexpr std::uint8_t meta_track_name = 0x03;
inline constexpr std::uint8_t meta_instrument_name = 0x04;
inline constexpr std::uint8_t meta_end_of_track = 0x2F;
inline constexpr std::uint8_t meta_tempo = 0x51;

struct MidiTrack {
    // In file order, up to and including End-of-Track when the track has one.
    std::vector<MidiEvent> events;

    bool operator==(const MidiTrack&) const = default;
};

struct MidiHeader {
    std::uint16_t format = 0;       // 0, 1 or 2
    std::uint16_t track_count = 0;  // track chunks the header announces
    // Raw division word: ticks per quarter note, or SMPTE timing when the top bit is set.
    std::uint16_t division = 0;

    bool smpte_timing() const { return (division & 0x8000) != 0; }
    std::uint16_t ticks_per_beat() const { return division & 0x7FFF; }

    bool operator==(const MidiHeader&) const = default;
};

struct MidiFile {
    MidiHeader header;
    // Exactly `header.track_count` tracks, in file order.
    std::vector<MidiTrack> tracks;

    bool operator==(const MidiFile&) const = default;
};

}  // namespace track::midi
