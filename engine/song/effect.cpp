/*
 * Maps an effect to its written keyword by visiting the variant with one overload per alternative.
 */
#include "engine/song/effect.hpp"

namespace song::note {

namespace {

// std::visit needs a result for every alternative, so a type added to Effect without an overload
// here fails to compile. The views point at string literals and stay valid after the effect is
// gone. Both reverb types give the same word, so the keyword alone cannot tell them apart.
struct Keyword {
    std::string_view operator()(const effect::Lowpass&) const { return "lowpass"; }
    std::string_view operator()(const effect::Highpass&) const { return "highpass"; }
    std::string_view operator()(const effect::LowpassParam&) const { return "lowpass param"; }
    std::string_view operator()(const effect::HighpassParam&) const { return "highpass param"; }
    std::string_view operator()(const effect::Echo&) const { return "echo"; }
    std::string_view operator()(const effect::Tremolo&) const { return "tremolo"; }
    std::string_view operator()(const effect::Bitcrusher&) const { return "bitcrusher"; }
    std::string_view operator()(const effect::Compressor&) const { return "compressor"; }
    std::string_view operator()(const effect::Eq&) const { return "eq"; }
    std::string_view operator()(const effect::DelaySync&) const { return "delay_sync"; }
    std::string_view operator()(const effect::Reverb&) const { return "reverb"; }
    std::string_view operator()(const effect::PresetReverb&) const { return "reverb"; }
};

}  // namespace

std::string_view effect_keyword(const Effect& effect) {
    return std::visit(Keyword{}, effect);
}

}  // namespace song::note
