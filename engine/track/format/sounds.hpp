#pragma once
// The body grammar of a sound block (`## name` under `# Sounds`): harmonic lines and "@"
// directives filling a `song::sound::Sound`.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/song/sound.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/tokens.hpp"
#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"

namespace track::format {

// A sound from its block's body lines. A failing line is reported as a SectionAt error for that
// line (counted from 1 at the first body line) around the line's ParseError.
std::expected<song::sound::Sound, sectioned::ParseError> parse_sound(
    std::span<const std::string> lines);

// `parse_sound` of the block's lines with the error's line shifted to the file line.
std::expected<song::sound::Sound, sectioned::ParseError> parse_sound_nested(
    const sectioned::Instance& instance);

// Appends one harmonic: "<wave>[@<multiplier>] <weight> [duty <width>]" or the document-wave form
// "wave[@<multiplier>] <name> <weight>".
std::expected<void, ParseError> apply_harmonic_line(song::sound::Sound& sound,
                                                    std::string_view line, std::size_t line_number);

// Applies one directive: `name` without its "@", `rest` its trimmed arguments.
std::expected<void, ParseError> apply_sound_directive(song::sound::Sound& sound,
                                                      std::string_view name, std::string_view rest,
                                                      std::size_t line_number);

// A time (number, what "duration") and its curve word, "ease" when there is none.
std::expected<song::sound::CurvedTime, ParseError> parse_envelope(
    std::string_view time, std::optional<std::string_view> curve, std::size_t line_number);

// Vibrato or tremolo: rate `first`, then depth and an optional wave name from `tokens`.
std::expected<song::sound::Modulation, ParseError> parse_lfo(std::string_view first, Tokens& tokens,
                                                             std::size_t line_number,
                                                             std::string_view directive);

struct Arpeggio {
    std::vector<float> offsets;  // semitones
    float rate = 0;              // steps per second
};

// Offsets from `first` on up to the token "rate", then the rate, which must be greater than 0.
std::expected<Arpeggio, ParseError> parse_arpeggio(std::string_view first, Tokens& tokens,
                                                   std::size_t line_number);

}  // namespace track::format
