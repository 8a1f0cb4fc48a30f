/*
 * Builds one song note from a key, a velocity and a pair of ticks. Drums take their sound, pitch
 * and length from the kit and return early, without bends. Other notes take their length from the
 * ticks, and the bends are laid on last because the curve is scaled to the finished note's
 * duration.
 */
#include "engine/track/midi/build_note.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "engine/song/curve.hpp"
#include "engine/track/midi/drum_kit.hpp"
#include "engine/track/midi/instrument_tables.hpp"

namespace track::midi {
namespace {

constexpr float shortest_length = 0.0625f;

// A track name that matches a library instrument, ignoring ASCII case, wins over the channel's
// program.
std::string melodic_sound(const NoteContext& context) {
    if (context.track_name) {
        std::string lowered = common::ascii_lower(*context.track_name);
        if (is_library_instrument(lowered)) return lowered;
    }
    return std::string(program_sound(context.program));
}

}  // namespace

// With a range of 2, the value 12288 gives 2 × 4096 / 8192 = 1 semitone.
float bend_semitones(std::uint16_t value, float range) {
    return range * static_cast<float>(static_cast<int>(value) - 8192) / 8192.0f;
}

// Velocity 64 gives about 0.25395, rounded to 0.254.
float velocity_volume(std::uint8_t velocity) {
    const float share = static_cast<float>(velocity) / 127.0f;
    return std::round(share * share * 10000.0f) / 10000.0f;
}

song::note::Note build_note(const NoteContext& context, std::uint8_t key, std::uint8_t velocity,
                            std::uint64_t start_tick, std::uint64_t end_tick) {
    end_tick = std::max(end_tick, start_tick);
    const double start = context.timing.beats(start_tick);

    song::note::Note note;
    note.start = static_cast<float>(start);
    note.volume = velocity_volume(velocity);
    if (context.channel == drum_channel) {
        const DrumHit hit = drum_hit(key);
        note.sound = std::string(hit.sound);
        note.pitch = hit.pitch;
        // The kit's length is in seconds: 0.3 s at 120 beats per minute becomes 0.6 beats.
        note.last_segment = song::note::NoteSegment::hold(
            static_cast<float>(hit.seconds * context.timing.song_bpm / 60.0));
        if (hit.rings_out) note.volume_curve = song::volume_ramp(0.0f, false, true);
        return note;
    }
    note.sound = melodic_sound(context);
    // Pitch counts semitones from key 69, so key 60 becomes -9.
    note.pitch = static_cast<float>(static_cast<int>(key) - 69);
    const double length = context.timing.beats(end_tick) - start;
    note.last_segment =
        song::note::NoteSegment::hold(std::max(static_cast<float>(length), shortest_length));
    apply_pitch_bend(note, context.bends, start_tick, end_tick, context.timing);
    return note;
}

void apply_pitch_bend(song::note::Note& note, std::span<const PitchBend> bends,
                      std::uint64_t start_tick, std::uint64_t end_tick, const NoteTiming& timing) {
    // A bend exactly on the start tick counts as held, and one on the end tick falls outside the
    // note.
    const auto first = std::ranges::upper_bound(bends, start_tick, {}, &PitchBend::tick);
    const float held = first == bends.begin() ? 0.0f : std::prev(first)->semitones;
    const auto inside_end =
        std::ranges::lower_bound(first, bends.end(), end_tick, {}, &PitchBend::tick);
    if (held == 0.0f && first == inside_end) return;

    const double start = timing.beats(start_tick);
    const double span = timing.beats(end_tick) - start;
    std::vector<song::WavePoint> points = {{0.0f, held, false, false}};
    for (auto bend = first; bend != inside_end; ++bend) {
        const float x = span > 0 ? static_cast<float>(std::clamp(
                                       (timing.beats(bend->tick) - start) / span, 0.0, 1.0))
                                 : 0.0f;
        // A step: the pitch holds at the previous bend up to this one, then jumps.
        if (x > points.back().x) {
            points.push_back({x, points.back().y, false, false});
            points.push_back({x, bend->semitones, false, false});
        } else {
            // Bends landing on the same x collapse into one point and the last wins, so no
            // zero-width step is added.
            points.back().y = bend->semitones;
        }
    }
    note.set_trajectory(song::note::trajectory_from_curve(points, note.duration()));
}

}  // namespace track::midi
