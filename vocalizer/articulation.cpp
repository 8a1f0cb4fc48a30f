#include "vocalizer/articulation.hpp"

#include <algorithm>
#include <cmath>

#include "vocalizer/sample_count.hpp"

namespace vocalizer::sing {
namespace {

using Values = Blend::Values;

bool is_stop(const Phoneme& p) {
    return p.kind() == PhonemeClass::Stop;
}

bool is_voiceless_stop(const Phoneme& p) {
    const Stop* s = p.as<Stop>();
    return s != nullptr && is_voiceless(*s);
}

// Sounds whose pitch is not heard: over their glides they carry the neighbour's pitch.
bool is_unvoiced(const Phoneme& p) {
    if (p.kind() == PhonemeClass::Aspiration) return true;
    if (const Fricative* f = p.as<Fricative>()) return is_voiceless(*f);
    return is_voiceless_stop(p);
}

// Fricatives, stops and nasals change the tract quickly: their boundaries are short.
bool is_abrupt(const Phoneme& p) {
    if (p.kind() == PhonemeClass::Fricative || p.kind() == PhonemeClass::Stop) return true;
    const Sonorant* s = p.as<Sonorant>();
    return s != nullptr && (*s == Sonorant::M || *s == Sonorant::N || *s == Sonorant::Q);
}

// The larger and the smaller of two values that are never NaN here (inlined, unlike fmax).
float larger(float a, float b) {
    return a < b ? b : a;
}
float smaller(float a, float b) {
    return b < a ? b : a;
}

// The two sides of one boundary after the voicing rules: what the neighbour stands for and what
// this phoneme stands for at the boundary.
struct Sides {
    Blend neighbour;
    Blend own;
};

Sides boundary(const Blend& neighbour, const Blend& own) {
    const float nv = neighbour.w3 > 0.0f ? neighbour.w1 : larger(neighbour.w1, own.w1);
    const float cv = own.w3 > 0.0f ? own.w1 : larger(own.w1, nv);
    Sides sides{neighbour, own};
    sides.neighbour.w1 = nv;
    sides.own.w1 = cv;
    // Formants are heard only where there is voicing: an unvoiced side takes the voiced side's.
    if (nv <= 0.0f && 0.0f < cv)
        sides.neighbour.formants = own.formants;
    else if (cv <= 0.0f && 0.0f < nv)
        sides.own.formants = neighbour.formants;
    // Likewise the noise of a fully voiced side is never heard: it takes the other side's.
    if (nv >= 1.0f && 1.0f > cv)
        sides.neighbour.take_noise(own);
    else if (nv < 1.0f && 1.0f <= cv)
        sides.own.take_noise(neighbour);
    return sides;
}

// Samples of a transition: a share of the note (0.12 across abrupt sounds or into a word, else
// 0.45), at least `t30`, at most half the note.
std::size_t transition_length(bool abrupt, std::size_t n, std::size_t t30) {
    const float k = abrupt ? 0.12f : 0.45f;
    return std::min(std::max(sample_count(k * static_cast<float>(n)), t30), n / 2);
}

}  // namespace

Articulation::Articulation(std::span<const Note> notes, std::size_t i, float formant_scale,
                           float fs)
    : note_(notes[i]),
      prev_(i > 0 ? &notes[i - 1] : nullptr),
      next_(i + 1 < notes.size() ? &notes[i + 1] : nullptr),
      own_(Blend::of(note_.phoneme, formant_scale)),
      own_values_(own_.values()),
      n_(sample_count(std::fmax(note_.duration, 0.0f) * fs)),
      t_min_(std::fmax(0.008f * fs, 1.0f)),
      unvoiced_(is_unvoiced(note_.phoneme)) {
    const std::size_t t30 = sample_count(0.03f * fs);
    const Phoneme& phoneme = note_.phoneme;
    auto glide = [](const Blend& from, const Blend& to) {
        Glide g;
        g.from = from.values();
        const Values target = to.values();
        for (std::size_t k = 0; k < Blend::size; ++k) g.step[k] = target[k] - g.from[k];
        return g;
    };
    if (prev_ != nullptr) {
        const Sides sides = boundary(Blend::of(prev_->phoneme, formant_scale), own_);
        in_ = glide(sides.neighbour, sides.own);
        incoming_ = transition_length(
            is_abrupt(prev_->phoneme) || is_abrupt(phoneme) || note_.word_start, n_, t30);
        // Out of a stop's release the next sound starts at once, not from a midpoint.
        if (is_stop(prev_->phoneme)) u0_ = 0.0f;
        if (is_voiceless_stop(prev_->phoneme)) tail_ = std::min(n_ / 2, sample_count(0.08f * fs));
    }
    // A stop ends in its burst, not in a glide.
    if (next_ != nullptr && !is_stop(phoneme)) {
        const Sides sides = boundary(Blend::of(next_->phoneme, formant_scale), own_);
        out_ = glide(sides.own, sides.neighbour);
        outgoing_ = transition_length(
            is_abrupt(phoneme) || is_abrupt(next_->phoneme) || next_->word_start, n_, t30);
    }
    // A stop shorter than two samples has no room for a burst: it has none.
    if (is_stop(phoneme))
        burst_ = std::min(std::max(sample_count(0.028f * fs), std::size_t{1}), n_ / 2);
}

void Articulation::at(std::size_t j, Values& p, float& pitch) const {
    const auto jf = static_cast<float>(j);
    pitch = note_.start_pitch + (note_.end_pitch - note_.start_pitch) * jf / static_cast<float>(n_);
    if (j < incoming_) {
        in_.at(u0_ + (1.0f - u0_) * jf / static_cast<float>(incoming_), p);
        if (unvoiced_) pitch = prev_->end_pitch;
    } else if (j >= n_ - outgoing_) {
        out_.at(0.5f * static_cast<float>(j - (n_ - outgoing_)) / static_cast<float>(outgoing_), p);
        if (unvoiced_) pitch = next_->start_pitch;
    } else {
        p = own_values_;
    }
    if (j < tail_) p[Blend::W2] = larger(p[Blend::W2], 1.0f - jf / static_cast<float>(tail_));
    if (j >= n_ - burst_) {
        // Rises over 8 ms, then falls to nothing at the stop's end.
        const float rise = smaller(static_cast<float>(j - (n_ - burst_)) / t_min_, 1.0f);
        p = own_values_;
        p[Blend::W1] = 0.55f * own_.w1;
        p[Blend::W3] =
            larger(own_.w3, 0.6f * rise * static_cast<float>(n_ - j) / static_cast<float>(burst_));
    }
}

}  // namespace vocalizer::sing
