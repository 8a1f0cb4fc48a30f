/*
 * Turns one layer effect into its one-line text by visiting the effect variant. Each overload
 * supplies the keyword and picks the fields, and `join` adds the numbers in trimmed form. The text
 * has no leading space and no "@effect", which the caller puts in front.
 */
#include "engine/track/serialize/effects.hpp"

#include <initializer_list>
#include <string_view>

#include "engine/track/serialize/numbers.hpp"

namespace track::serialize {

namespace {

namespace fx = song::note::effect;

// The values are written without names, so their order in the list is the only thing that tells
// them apart: echo values 0.5, 0.25 and 1 give "echo 0.5 0.25 1".
std::string join(std::string_view head, std::initializer_list<float> values) {
    std::string out(head);
    for (float value : values) {
        out += ' ';
        out += trim_float(value);
    }
    return out;
}

// `std::visit` needs an overload for each alternative of the variant, so a new effect type does
// not compile until it has a spelling here.
struct Writer {
    std::string operator()(const fx::Lowpass& e) const { return join("lowpass", {e.cutoff}); }
    std::string operator()(const fx::Highpass& e) const { return join("highpass", {e.cutoff}); }
    std::string operator()(const fx::LowpassParam& e) const {
        return join("lowpass param " + e.param, {e.min_cutoff, e.max_cutoff});
    }
    std::string operator()(const fx::HighpassParam& e) const {
        return join("highpass param " + e.param, {e.min_cutoff, e.max_cutoff});
    }
    std::string operator()(const fx::Echo& e) const {
        return join("echo", {e.delay, e.feedback, e.mix});
    }
    std::string operator()(const fx::Tremolo& e) const {
        return join("tremolo", {e.rate, e.depth});
    }
    std::string operator()(const fx::Bitcrusher& e) const {
        return "bitcrusher " + std::to_string(static_cast<unsigned>(e.bits));
    }
    std::string operator()(const fx::Compressor& e) const {
        return join("compressor", {e.threshold, e.ratio, e.attack, e.release});
    }
    std::string operator()(const fx::Eq& e) const {
        return join("eq", {e.low_db, e.high_db, e.low_freq, e.high_freq});
    }
    std::string operator()(const fx::DelaySync& e) const {
        return join("delay_sync", {e.beats, e.feedback, e.mix});
    }
    std::string operator()(const fx::Reverb& e) const {
        return join("reverb", {e.room_size, e.decay, e.mix, e.predelay});
    }
    // Shares the keyword with the four-number reverb; here a preset name follows it instead.
    std::string operator()(const fx::PresetReverb& e) const { return "reverb " + e.name; }
};

}  // namespace

std::string format_effect(const song::note::Effect& effect) {
    return std::visit(Writer{}, effect);
}

}  // namespace track::serialize
