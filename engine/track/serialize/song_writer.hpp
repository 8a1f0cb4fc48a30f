#pragma once
// The canonical body of a song block: tempo, signature, seed, params, length, layers, markers,
// jumps and jump-ats, one directive per line, defaults left out.

#include <string>

#include "engine/track/multisong/model/jump.hpp"
#include "engine/track/multisong/model/song.hpp"

namespace track::serialize {

// Appends the song's body lines, each ending in LF.
void serialize_song(const multisong::Song& song, std::string& out);

// Appends " skip", " tempo ...", " via ... sound ..." and " if ..." as far as the jump has them.
void append_jump_clauses(std::string& line, const multisong::Jump& jump);

}  // namespace track::serialize
