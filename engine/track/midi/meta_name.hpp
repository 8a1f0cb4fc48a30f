#pragma once
// The name a track or instrument name meta event gives a track.

#include <optional>
#include <string>
#include <string_view>

namespace track::midi {

// The text of the event as a layer name: the bytes up to the first NUL (many sequencers store
// C strings, terminator included), decoded as UTF-8 with one U+FFFD per maximal invalid
// subpart, line breaks (CR, LF) turned into spaces so that the name stays on its heading line,
// and trimmed of Unicode white space. None when nothing is left: the track stays unnamed.
std::optional<std::string> meta_name(std::string_view payload);

}  // namespace track::midi
