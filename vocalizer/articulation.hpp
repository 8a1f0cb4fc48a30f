#pragma once
// How one phoneme of a phrase is articulated sample by sample: its own target (`Blend`), the
// glides across its boundaries with the phonemes before and after it, the burst that ends a stop,
// the breath after a voiceless stop, and the pitch it is sung at.

#include <cstddef>
#include <span>

#include "vocalizer/blend.hpp"
#include "vocalizer/sung_note.hpp"

namespace vocalizer::sing {

class Articulation {
public:
    // The articulation of notes[i] within the phrase `notes`, for a tract of `formant_scale` at
    // `sample_rate`. Its length is the whole samples of the note's duration (0 for none).
    Articulation(std::span<const Note> notes, std::size_t i, float formant_scale,
                 float sample_rate);

    // The values (21, in `Blend::Value` order) and the pitch in Hz of sample j (< length()).
    // Into the phoneme, over `incoming()` samples, the values glide from the boundary's midpoint
    // (from its start after a stop) to the own target; out of it, over `outgoing()` samples, half
    // way to the next phoneme's. A voiceless sound carries its neighbour's pitch over those
    // glides. The first `tail()` samples mix in breath (w2 falling from 1), the last `burst()`
    // samples of a stop hold its burst.
    void at(std::size_t j, Blend::Values& values, float& pitch) const;

    std::size_t length() const { return n_; }
    std::size_t incoming() const { return incoming_; }
    std::size_t outgoing() const { return outgoing_; }
    std::size_t burst() const { return burst_; }
    std::size_t tail() const { return tail_; }
    const Blend& target() const { return own_; }

private:
    // from + (to - from) * u for every value, the differences taken once.
    struct Glide {
        Blend::Values from{};
        Blend::Values step{};
        void at(float u, Blend::Values& out) const {
            for (std::size_t k = 0; k < Blend::size; ++k) out[k] = from[k] + step[k] * u;
        }
    };

    const Note& note_;
    const Note* prev_ = nullptr;
    const Note* next_ = nullptr;
    Blend own_;
    Blend::Values own_values_{};
    Glide in_;
    Glide out_;
    std::size_t n_ = 0;
    std::size_t incoming_ = 0;
    std::size_t outgoing_ = 0;
    std::size_t burst_ = 0;
    std::size_t tail_ = 0;
    float u0_ = 0.5f;
    float t_min_ = 1;
    bool unvoiced_ = false;
};

}  // namespace vocalizer::sing
