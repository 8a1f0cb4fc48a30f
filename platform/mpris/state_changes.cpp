/*
 * Compares published snapshots and extrapolates from one, using its arguments alone, so the caller
 * keeps the previous state and the time since it was published.
 */
#include "platform/mpris/state_changes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/mpris/values.hpp"

namespace platform::mpris {

std::vector<std::string_view> changed_properties(const PlayerState& before,
                                                 const PlayerState& after) {
    std::vector<std::string_view> names;
    const auto note = [&](bool differs, std::string_view name) {
        if (differs) names.push_back(name);
    };
    note(before.status != after.status, "PlaybackStatus");
    note(before.metadata != after.metadata, "Metadata");
    note(before.volume != after.volume, "Volume");
    note(before.rate != after.rate, "Rate");
    note(before.shuffle != after.shuffle, "Shuffle");
    note(before.can_play != after.can_play, "CanPlay");
    note(before.can_pause != after.can_pause, "CanPause");
    note(before.can_seek != after.can_seek, "CanSeek");
    note(before.can_go_next != after.can_go_next, "CanGoNext");
    note(before.can_go_previous != after.can_go_previous, "CanGoPrevious");
    return names;
}

std::int64_t position_after(const PlayerState& state, std::chrono::steady_clock::duration elapsed) {
    // A zero or negative elapsed time, like any status but playing, leaves the published position
    // as it is.
    if (state.status != PlaybackStatus::playing || elapsed <= elapsed.zero())
        return state.position_us;
    const double ran = std::chrono::duration<double, std::micro>(elapsed).count() * state.rate;
    const double at = static_cast<double>(state.position_us) + ran;
    // Converting a double of 2^63 or more to int64 is undefined, so it saturates first.
    std::int64_t position = at >= 9223372036854775808.0 ? std::numeric_limits<std::int64_t>::max()
                                                        : static_cast<std::int64_t>(at);
    // From 10,000,000 at rate 2, 1.5 s gives 13,000,000; a length of 12,000,000 holds it there.
    if (state.metadata.length_us) position = std::min(position, *state.metadata.length_us);
    // A position published beyond the length stays put instead of being pulled back to it.
    return std::max(position, state.position_us);
}

bool position_jumped(const PlayerState& before, const PlayerState& after) {
    if (before.metadata.track_id != after.metadata.track_id) return false;
    if (after.metadata.track_id == no_track) return false;
    if (before.seeks != after.seeks) return true;
    // From 3,000,000, a fall to 2,500,000 is no jump but 2,499,999 is.
    return after.position_us < before.position_us - to_microseconds(0.5);
}

}  // namespace platform::mpris
