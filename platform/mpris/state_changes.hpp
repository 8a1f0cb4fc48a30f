#pragma once
// How one published state differs from the one before: the properties whose change is
// signalled, where the position has run to since, and whether it jumped.

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/mpris/player_state.hpp"

namespace platform::mpris {

// Names of the Player properties whose values differ, in a fixed order. Position is never among
// them: clients follow it from Rate and learn of jumps through the Seeked signal.
std::vector<std::string_view> changed_properties(const PlayerState& before,
                                                 const PlayerState& after);

// The position `elapsed` after the state was published: it runs on at the rate while playing and
// stops at the track's length when that is known.
std::int64_t position_after(const PlayerState& state, std::chrono::steady_clock::duration elapsed);

// Whether the position of the same track jumped between two states: a seek was made, or it went
// back by more than half a second (a song that loops or jumps back). Another track is news of its
// own (Metadata), not a jump.
bool position_jumped(const PlayerState& before, const PlayerState& after);

}  // namespace platform::mpris
