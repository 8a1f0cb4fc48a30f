#pragma once
// Standard MIDI File bytes built by hand for the tests: a track is a list of events with their
// delta times; a file is a header and its chunks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace track::midi::testing {

// The variable-length quantity of a value (up to 0x0FFFFFFF).
inline std::string vlq(std::uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

inline std::string be16(std::uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

class Track {
public:
    // Raw bytes after a delta time: running status, odd messages, anything.
    Track& raw(std::uint32_t delta, std::string_view data) {
        bytes_ += vlq(delta);
        bytes_ += data;
        return *this;
    }
    Track& on(std::uint32_t delta, int channel, int key, int velocity) {
        return raw(delta, bytes({0x90 | channel, key, velocity}));
    }
    Track& off(std::uint32_t delta, int channel, int key) {
        return raw(delta, bytes({0x80 | channel, key, 64}));
    }
    // A note of `length` ticks struck `delta` ticks after the previous event.
    Track& note(std::uint32_t delta, int channel, int key, int velocity, std::uint32_t length) {
        return on(delta, channel, key, velocity).off(length, channel, key);
    }
    Track& controller(std::uint32_t delta, int channel, int number, int value) {
        return raw(delta, bytes({0xB0 | channel, number, value}));
    }
    Track& pedal(std::uint32_t delta, int channel, bool down) {
        return controller(delta, channel, 64, down ? 127 : 0);
    }
    Track& program(std::uint32_t delta, int channel, int number) {
        return raw(delta, bytes({0xC0 | channel, number}));
    }
    // A 14-bit bend value, 8192 = centre.
    Track& bend(std::uint32_t delta, int channel, int value) {
        return raw(delta, bytes({0xE0 | channel, value & 0x7F, value >> 7}));
    }
    Track& meta(std::uint32_t delta, int type, std::string_view data) {
        return raw(delta, bytes({0xFF, type}) + vlq(static_cast<std::uint32_t>(data.size())) +
                              std::string(data));
    }
    Track& name(std::uint32_t delta, std::string_view text) { return meta(delta, 0x03, text); }
    Track& tempo(std::uint32_t delta, std::uint32_t microseconds) {
        return meta(delta, 0x51, be32(microseconds).substr(1));
    }
    Track& sysex(std::uint32_t delta, std::string_view data) {
        return raw(delta,
                   "\xF0" + vlq(static_cast<std::uint32_t>(data.size())) + std::string(data));
    }
    Track& end(std::uint32_t delta = 0) { return meta(delta, 0x2F, ""); }

    const std::string& body() const { return bytes_; }
    // "MTrk", the length and the events.
    std::string chunk() const {
        return "MTrk" + be32(static_cast<std::uint32_t>(bytes_.size())) + bytes_;
    }

private:
    std::string bytes_;
};

inline std::string header(int format, int track_count, int division) {
    return "MThd" + be32(6) + be16(static_cast<std::uint16_t>(format)) +
           be16(static_cast<std::uint16_t>(track_count)) +
           be16(static_cast<std::uint16_t>(division));
}

// A whole file: the header announcing the tracks, then their chunks.
inline std::string smf(int format, int division, const std::vector<Track>& tracks) {
    std::string out = header(format, static_cast<int>(tracks.size()), division);
    for (const Track& track : tracks) out += track.chunk();
    return out;
}

}  // namespace track::midi::testing
