/*
 * Evaluates the rules a playing song program depends on: parameter lookup, jump conditions, volume
 * bindings and entry tempo. Parameters resolve through param_value for conditions and volumes
 * alike, so both see live values before the song's. The one piece of state changed here is the
 * random source, which test_condition advances; the other functions compute from their arguments
 * or read the play counts.
 */
#include "engine/track/player/playback.hpp"

#include <variant>

namespace track::player {
namespace {

// max(value, bound), where a NaN value gives the bound.
float at_least(float value, float bound) {
    // A comparison with NaN is false, so NaN falls through to the bound; std::max(value, bound)
    // would return the NaN.
    return value > bound ? value : bound;
}

bool compare(float v, multisong::Comparison comparison, float c) {
    switch (comparison) {
        case multisong::Comparison::Less:
            return v < c;
        case multisong::Comparison::LessEqual:
            return v <= c;
        case multisong::Comparison::Greater:
            return v > c;
        case multisong::Comparison::GreaterEqual:
            return v >= c;
        case multisong::Comparison::Equal:
            return v == c;
        case multisong::Comparison::NotEqual:
            return v != c;
    }
    return false;
}

}  // namespace

std::uint32_t xorshift32(std::uint32_t x) {
    // Zero maps to itself, so a zero state would make all later draws 0; a nonzero state never
    // reaches zero. From 1 the steps give 8193, 8193, then 270369.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

bool Playback::test_condition(const multisong::Condition& condition, std::uint32_t plays,
                              const Params& live_params, const Params& song_params) {
    float v = 0.0f;
    if (const auto* param = std::get_if<multisong::ParamSource>(&condition.source)) {
        v = param_value(param->name, live_params, song_params);
    } else if (std::holds_alternative<multisong::PlaysSource>(condition.source)) {
        v = static_cast<float>(plays);
    } else {
        // The state moves only for a random subject, so testing such a condition shifts the draws
        // that follow. A state of 0x80000000 reads as 0.5.
        rng = xorshift32(rng);
        v = static_cast<float>(static_cast<double>(rng) * 0x1p-32);
    }
    return compare(v, condition.comparison, condition.value);
}

std::uint32_t Playback::plays_of(const std::string& name) const {
    const auto found = plays.find(name);
    return found != plays.end() ? found->second : 0;
}

float param_value(const std::string& name, const Params& live_params, const Params& song_params) {
    // Presence decides, not the value: a live 0 still hides the song's setting.
    if (auto found = live_params.find(name); found != live_params.end()) return found->second;
    if (auto found = song_params.find(name); found != song_params.end()) return found->second;
    return 0.0f;
}

Params effective_params(const Params& base, const Params& overlay) {
    Params result = base;
    for (const auto& [name, value] : overlay) result.insert_or_assign(name, value);
    return result;
}

float eval_volume_binding(const song::note::VolumeBinding& binding, const Params& live_params,
                          const Params& song_params) {
    const float value = param_value(binding.param, live_params, song_params) * binding.scale;
    // A negative or NaN product also ends up as 0.
    return value > 0.0f ? value : 0.0f;
}

song::Tempo song_tempo(float bpm, float end_ratio, float length) {
    return song::Tempo{at_least(bpm, 1.0f), at_least(end_ratio, 0.001f),
                       at_least(length, 1.1920929e-7f)};
}

float entry_bpm(const multisong::JumpTempo& change, float own_tempo, const song::Tempo& leaving) {
    if (const auto* set = std::get_if<multisong::TempoSet>(&change)) return set->bpm;
    // Leaving a 120 bpm song with end ratio 0.5 at factor 2 gives 120 * 0.5 * 2 = 120. No lower
    // bound is applied here; song_tempo has that.
    if (const auto* carry = std::get_if<multisong::TempoCarry>(&change))
        return carry->factor * leaving.bpm * leaving.end_ratio;
    return own_tempo;
}

}  // namespace track::player
