#pragma once
// The optional tokens after the positional fields of a note or motif note: a quoted text, glide,
// volume, vol-ramp, arpeggio and repeat.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format::clips {

// Times a note's curves may repeat at most: each repeat is held as points of the voice's
// envelopes while it sounds.
inline constexpr std::uint32_t max_repeat = 10'000;

struct NoteOptions {
    // "glide offset [curve]": the note's pitch path; empty = flat.
    std::vector<song::WavePoint> glide;
    // "vol-ramp factor [curve]"; empty = constant.
    std::vector<song::WavePoint> volume_curve;
    // A quoted text, without its quotes and without a leading apostrophe.
    std::string text;
    // The quoted text started with an apostrophe.
    bool text_apostrophe = false;
    // "arpeggio offset ... rate rate".
    std::vector<float> arpeggio;
    float arpeggio_rate = 0;
    float volume = 1;
    // "repeat count" sets both (at most `max_repeat`).
    std::uint32_t pitch_repeat = 0;
    std::uint32_t volume_repeat = 0;

    bool operator==(const NoteOptions&) const = default;
};

// Reads every remaining token; an option given twice takes its last value.
std::expected<NoteOptions, ParseError> parse_note_options(Tokens& tokens, std::size_t line);

// The text of a quoted string whose opening quote was already removed from `first`: tokens are
// joined with single spaces until one ends with a double quote, which is dropped.
std::expected<std::string, ParseError> read_quoted(std::string_view first, Tokens& tokens,
                                                   std::size_t line);

}  // namespace track::format::clips
