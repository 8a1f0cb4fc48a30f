#pragma once
// One "@" directive of a song body (all but "@layer", which the body reads itself), read into
// what it does to the song.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "engine/track/format/parse_error.hpp"
#include "engine/track/multisong/model/jump.hpp"
#include "engine/track/multisong/model/song.hpp"

namespace track::format {

namespace song_directive {

// "@tempo bpm [end-bpm]": the tempo at beat 0 and the end tempo divided by it.
struct Tempo {
    float bpm = 120;
    float ratio = 1;
    bool operator==(const Tempo&) const = default;
};
// "@length beats".
struct Length {
    float beats = 0;
    bool operator==(const Length&) const = default;
};
// "@signature beats_per_bar [beat_unit]".
struct Signature {
    std::uint32_t beats_per_bar = 4;
    std::uint32_t beat_unit = 4;
    bool operator==(const Signature&) const = default;
};
// "@param name [default]".
struct Param {
    std::string name;
    float value = 0;
    bool operator==(const Param&) const = default;
};
// "@import ...", which a song body rejects.
struct Import {
    bool operator==(const Import&) const = default;
};
// "@seed n".
struct Seed {
    std::uint32_t value = 0;
    bool operator==(const Seed&) const = default;
};

}  // namespace song_directive

// "@tempo param name [scale]" gives a multisong::TempoBinding, "@jump" a Jump, "@jump-at" a
// JumpAt and "@marker" a Marker.
using SongDirective =
    std::variant<song_directive::Tempo, multisong::TempoBinding, song_directive::Length,
                 song_directive::Signature, multisong::Jump, multisong::JumpAt, multisong::Marker,
                 song_directive::Param, song_directive::Import, song_directive::Seed>;

// `name` is the directive name without its "@", `rest` the trimmed text after it.
std::expected<SongDirective, ParseError> parse_song_directive(std::string_view name,
                                                              std::string_view rest,
                                                              std::size_t line);

}  // namespace track::format
