/*
 * Parses the bytes in two layers: the outer one walks the chunks, and a TrackReader with its own
 * cursor decodes the body of each track chunk. The header is read first, since it gives the number
 * of tracks to collect and the place where the chunks begin. Each track's cursor sees only its own
 * chunk, so a damaged event cannot read into the next one. The first failure ends the whole read
 * and comes back as a reason; tracks already decoded are dropped.
 */
#include "engine/track/midi/midi_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/track/midi/byte_cursor.hpp"

namespace track::midi {
namespace {

// A four-byte id and a four-byte length.
constexpr std::size_t chunk_header_size = 8;
// Three 16-bit fields: format, track count and division.
constexpr std::uint32_t min_header_length = 6;

std::unexpected<MidiReadError> fail(std::string reason) {
    return std::unexpected(MidiReadError(std::move(reason)));
}

// Header fields and the position of the first chunk after the header chunk.
struct HeaderAt {
    MidiHeader header;
    std::size_t next = 0;
};

// The checks run in a fixed order: id, length present, length at least 6, length within the bytes
// left. Only after the last two are the three 16-bit reads certain to succeed, which is why their
// results are dereferenced unchecked.
std::expected<HeaderAt, MidiReadError> header_at(std::string_view bytes) {
    ByteCursor cursor(bytes);
    const auto id = cursor.take(4);
    if (!id || *id != "MThd") return fail("not a MIDI file (it does not start with MThd)");
    const auto length = cursor.u32();
    if (!length) return fail("the header is cut short");
    if (*length < min_header_length)
        return fail(fmt::format("the header is {} bytes long, at least 6 are needed", *length));
    if (*length > cursor.remaining()) return fail("the header is cut short");
    HeaderAt found;
    found.header.format = *cursor.u16();
    found.header.track_count = *cursor.u16();
    found.header.division = *cursor.u16();
    if (found.header.format > 2)
        return fail(fmt::format("unknown file format {}", found.header.format));
    // Skips whatever a longer header adds. With length 6 the cursor stands at 14 and next is 14;
    // with length 10 next is 18.
    found.next = cursor.position() + (*length - min_header_length);
    return found;
}

// The reading of one track chunk's bytes; `number` counts tracks from 1 for the messages.
class TrackReader {
public:
    TrackReader(std::string_view chunk, std::size_t number) : cursor_(chunk), number_(number) {}

    // Each round reads a delta time, then one byte that decides the kind of event. An empty chunk
    // gives a track without events, and a chunk may end without End-of-Track as long as it ends
    // between two events.
    std::expected<MidiTrack, MidiReadError> read() {
        MidiTrack track;
        // Zero can mean "none" because a real status byte is at least 0x80.
        std::uint8_t running = 0;  // no running status yet
        std::uint64_t tick = 0;
        while (!cursor_.at_end()) {
            MidiEvent event;
            auto delta = vlq("delta time");
            if (!delta) return std::unexpected(std::move(delta.error()));
            event.delta = *delta;
            // The sum is 64-bit, so many large 32-bit deltas do not wrap it.
            tick += *delta;
            event.tick = tick;
            const auto first = cursor_.u8();
            if (!first) return cut_short();
            // 0xFF, 0xF0 and 0xF7 are picked out first, so the range test after them catches just
            // the other bytes from 0xF1 to 0xFE.
            if (*first == 0xFF) {
                event.kind = EventKind::Meta;
                const auto type = cursor_.u8();
                if (!type) return cut_short();
                event.status = *type;
                if (auto payload = data("meta event"); payload)
                    event.payload = std::move(*payload);
                else
                    return std::unexpected(std::move(payload.error()));
            } else if (*first == 0xF0 || *first == 0xF7) {
                event.kind = *first == 0xF0 ? EventKind::SysEx : EventKind::Escape;
                event.status = *first;
                if (auto payload = data("system-exclusive event"); payload)
                    event.payload = std::move(*payload);
                else
                    return std::unexpected(std::move(payload.error()));
            } else if (*first >= 0xF0) {
                return fail(fmt::format("track {}: status byte 0x{:02X} does not belong in a file",
                                        number_, *first));
            } else {
                event.kind = EventKind::Channel;
                std::optional<std::uint8_t> data1;
                // A byte below 0x80 is no status but already the first data byte of a message that
                // reuses the last status. After 90 3C 40, the bytes 00 3E 40 are delta 0 and
                // another 0x90 event with data 3E and 40.
                if (*first < 0x80) {
                    if (running == 0)
                        return fail(
                            fmt::format("track {}: data byte 0x{:02X} without a running status",
                                        number_, *first));
                    event.status = running;
                    data1 = first;
                } else {
                    // Only channel messages set the running status; the branches above leave it
                    // alone, so it survives a meta or system-exclusive event between two notes.
                    event.status = running = *first;
                    data1 = data_byte();
                    if (!data1) return cut_short();
                }
                event.data1 = data_value(*data1);
                const std::uint8_t message = event.message();
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte; reading a
                // second would swallow the next event's delta time.
                if (message != 0xC0 && message != 0xD0) {
                    const auto data2 = data_byte();
                    if (!data2) return cut_short();
                    event.data2 = data_value(*data2);
                }
            }
            // Worked out before the event is moved into the list, and acted on after, so
            // End-of-Track itself is kept.
            const bool end = event.kind == EventKind::Meta && event.status == meta_end_of_track;
            track.events.push_back(std::move(event));
            if (end) break;
        }
        return track;
    }

private:
    std::optional<std::uint8_t> data_byte() { return cursor_.u8(); }

    std::unexpected<MidiReadError> cut_short() const {
        return fail(fmt::format("track {} ends inside an event", number_));
    }
    // No status byte can stand inside a message, so a byte with its top bit set there is still
    // data, as other readers take it (some writers store velocity 0xFF): it counts as 127.
    static std::uint8_t data_value(std::uint8_t byte) { return std::min<std::uint8_t>(byte, 0x7F); }

    // Adds the track number and the name of the quantity to the cursor's two kinds of fault: input
    // that ends too early, and a number that runs on too long.
    std::expected<std::uint32_t, MidiReadError> vlq(std::string_view what) {
        const auto value = cursor_.vlq();
        if (value) return *value;
        if (value.error() == VlqFault::Truncated) return cut_short();
        return fail(fmt::format("track {}: a {} longer than 4 bytes", number_, what));
    }

    // A length and that many bytes, all inside the chunk.
    std::expected<std::string, MidiReadError> data(std::string_view what) {
        const auto length = vlq("length");
        if (!length) return std::unexpected(std::move(length.error()));
        // The length comes from the file, so the bytes are taken as a view first and copied only
        // once they are known to be there.
        const auto bytes = cursor_.take(*length);
        if (!bytes)
            return fail(fmt::format("track {}: a {} of {} bytes runs past the end of its chunk",
                                    number_, what, *length));
        return std::string(*bytes);
    }

    ByteCursor cursor_;
    std::size_t number_;
};

}  // namespace

// Checks nothing after the header chunk, so success here does not mean that the tracks can be
// read.
std::expected<MidiHeader, MidiReadError> read_midi_header(std::string_view bytes) {
    auto found = header_at(bytes);
    if (!found) return std::unexpected(std::move(found.error()));
    return found->header;
}

std::expected<MidiFile, MidiReadError> read_midi(std::string_view bytes) {
    auto found = header_at(bytes);
    if (!found) return std::unexpected(std::move(found.error()));
    MidiFile file;
    file.header = found->header;
    const std::size_t wanted = file.header.track_count;
    // No reservation from the announced count: a header may promise tracks that are not there.
    ByteCursor cursor(bytes);
    (void)cursor.take(found->next);
    // Counts tracks collected, not chunks seen; a header announcing 0 tracks yields an empty list.
    while (file.tracks.size() < wanted) {
        // Derived from the tracks already stored, so a skipped chunk does not use up a number.
        const std::size_t number = file.tracks.size() + 1;
        // Also guarantees the eight bytes that the two unchecked reads below dereference.
        if (cursor.remaining() < chunk_header_size)
            return fail(fmt::format("the file ends before track {} of {}", number, wanted));
        const std::string_view id = *cursor.take(4);
        const std::uint32_t length = *cursor.u32();
        const auto body = cursor.take(length);
        if (!body) {
            if (id == "MTrk")
                return fail(fmt::format("track {} is {} bytes long but only {} remain", number,
                                        length, cursor.remaining()));
            return fail(fmt::format("a chunk of {} bytes runs past the end of the file", length));
        }
        // The body has already been taken, so the cursor stands at the next chunk.
        if (id != "MTrk") continue;  // chunks of other kinds are not ours to read
        auto track = TrackReader(*body, number).read();
        if (!track) return std::unexpected(std::move(track.error()));
        file.tracks.push_back(std::move(*track));
    }
    return file;
}

}  // namespace track::midi
