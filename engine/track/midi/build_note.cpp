#include "engine/track/midi/build_note.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "engine/track/midi/instrument_tables.hpp"

namespace track::midi {
namespace {

constexpr float drum_length = 0.25f;
constexpr float shortest_length = 0.0625f;

std::string sound_of(const NoteContext& context, std::uint8_t key) {
    if (context.channel == drum_channel) return std::string(drum_sound(key));
    if (context.track_name) {
        std::string lowered = common::ascii_lower(*context.track_name);
        if (is_library_instrument(lowered)) return lowered;
    }
    return std::string(program_sound(context.program));
}

}  // namespace

float bend_semitones(std::uint16_t value) {
    return 2.0f * static_cast<float>(static_cast<int>(value) - 8192) / 8192.0f;
}

float velocity_volume(std::uint8_t velocity) {
    return std::round(static_cast<float>(velocity) / 127.0f * 100.0f) / 100.0f;
}

song::note::Note build_note(const NoteContext& context, std::uint8_t key, std::uint8_t velocity,
                            std::uint64_t start_tick, std::uint64_t end_tick) {
    end_tick = std::max(end_tick, start_tick);
    const bool drum = context.channel == drum_channel;
    const auto ticks_per_beat = static_cast<float>(context.ticks_per_beat);

    song::note::Note note;
    note.sound = sound_of(context, key);
    note.pitch = drum ? 0.0f : static_cast<float>(static_cast<int>(key) - 69);
    note.start = static_cast<float>(start_tick) / ticks_per_beat;
    const float length = drum ? drum_length
                              : std::max(static_cast<float>(end_tick - start_tick) / ticks_per_beat,
                                         shortest_length);
    note.last_segment = song::note::NoteSegment::hold(length);
    note.volume = velocity_volume(velocity);
    if (!drum) apply_pitch_bend(note, context.bends, start_tick, end_tick);
    return note;
}

void apply_pitch_bend(song::note::Note& note, std::span<const PitchBend> bends,
                      std::uint64_t start_tick, std::uint64_t end_tick) {
    const auto first = std::ranges::lower_bound(bends, start_tick, {}, &PitchBend::tick);
    std::vector<song::WavePoint> points;
    const auto span = static_cast<float>(std::max<std::uint64_t>(end_tick - start_tick, 1));
    for (auto bend = first; bend != bends.end() && bend->tick < end_tick; ++bend) {
        const float x = static_cast<float>(bend->tick - start_tick) / span;
        points.push_back({std::clamp(x, 0.0f, 1.0f), bend->semitones, false, false});
    }
    if (points.empty()) return;
    note.set_trajectory(song::note::trajectory_from_curve(points, note.duration()));
}

}  // namespace track::midi
