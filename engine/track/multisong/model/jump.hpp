#pragma once
// Jumps from one song to another: where they enter the target, how its tempo is chosen, an
// optional transition motif and an optional condition.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/song/renames.hpp"

namespace track::multisong {

// The comparisons of a condition, in their fixed order.
enum class Comparison : std::uint8_t {
    Less = 0,
    LessEqual = 1,
    Greater = 2,
    GreaterEqual = 3,
    Equal = 4,
    NotEqual = 5,
};

// "<", "<=", ">", ">=", "==" or "!=".
std::string_view comparison_symbol(Comparison comparison);
// The comparison written with one of the six symbols; none for any other text.
std::optional<Comparison> comparison_from_symbol(std::string_view symbol);

// What a condition compares: a song parameter by name, how many times the song has been played
// ("plays"), or a random draw ("random").
struct ParamSource {
    std::string name;
    bool operator==(const ParamSource&) const = default;
};
struct PlaysSource {
    bool operator==(const PlaysSource&) const = default;
};
struct RandomSource {
    bool operator==(const RandomSource&) const = default;
};
using ConditionSource = std::variant<ParamSource, PlaysSource, RandomSource>;

// The jump is taken only when `source` `comparison` `value` holds. For "plays" the value is a
// whole number.
struct Condition {
    ConditionSource source;
    Comparison comparison = Comparison::Less;
    float value = 0;

    bool operator==(const Condition&) const = default;
};

// A motif played with a sound as the transition into the target.
struct JumpTransition {
    std::string motif;
    std::string sound;

    bool operator==(const JumpTransition&) const = default;
};

// How the target's tempo is chosen on arrival: unchanged (monostate), set to a tempo, or the
// current tempo carried with a factor.
struct TempoSet {
    float bpm = 0;
    bool operator==(const TempoSet&) const = default;
};
struct TempoCarry {
    float factor = 1;
    bool operator==(const TempoCarry&) const = default;
};
using JumpTempo = std::variant<std::monostate, TempoSet, TempoCarry>;

struct Jump {
    // The song to go to.
    std::string target;
    // Beat of the target at which playback enters it.
    float skip = 0;
    JumpTempo tempo;
    std::optional<JumpTransition> via;
    std::optional<Condition> condition;

    // Applies the renames to the target and to the transition's motif and sound.
    void rename_references(const song::Renames& renames);

    bool operator==(const Jump&) const = default;
};

// Where a jump-at is taken: a beat, or the name of a marker of the song.
using JumpPoint = std::variant<float, std::string>;

struct JumpAt {
    JumpPoint at;
    Jump jump;

    bool operator==(const JumpAt&) const = default;
};

}  // namespace track::multisong
