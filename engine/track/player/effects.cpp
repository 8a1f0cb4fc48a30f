#include "engine/track/player/effects.hpp"

#include "engine/track/player/effect_chain.hpp"

namespace track::player::effects {

void apply_effects(std::span<float> buffer, const std::vector<song::note::Effect>& effects,
                   std::uint32_t sample_rate, const ParamContext& context) {
    if (buffer.empty()) return;
    // The whole buffer is one block of a chain made for it, so that a layer rendered block by
    // block runs through exactly the same arithmetic.
    EffectChain chain(effects, sample_rate, context, buffer.size() / 2);
    chain.process(buffer);
}

}  // namespace track::player::effects
