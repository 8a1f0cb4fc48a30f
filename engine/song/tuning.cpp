#include "engine/song/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace song {

namespace {

// floor(value) as an index: negative and NaN give 0, too large the largest index.
std::size_t saturating_index(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

}  // namespace

std::vector<float> Tuning::equal_ratios(std::size_t count) {
    const std::size_t n = std::max<std::size_t>(count, 1);
    std::vector<float> ratios(n);
    for (std::size_t i = 0; i < n; ++i)
        ratios[i] = std::pow(2.0f, static_cast<float>(i) / static_cast<float>(n));
    return ratios;
}

Tuning Tuning::from_ratios(float period, std::vector<float> ratios) {
    if (ratios.empty()) return Tuning{{1.0f}, period};
    // A first ratio that would turn the others into zeros, infinities or NaNs divides by 1.
    const float first =
        ratios.front() == 0.0f || !std::isfinite(ratios.front()) ? 1.0f : ratios.front();
    for (float& r : ratios) r /= first;
    return Tuning{std::move(ratios), period};
}

Tuning Tuning::equal(std::size_t count) {
    return Tuning{equal_ratios(count), 2.0f};
}

namespace {

// `Tuning::ratio` as the arithmetic gives it, infinite or NaN where it has no value.
float raw_ratio(const Tuning& tuning, float step) {
    const std::vector<float>& ratios = tuning.ratios;
    const float period = tuning.period;
    const std::size_t count = std::max<std::size_t>(ratios.size(), 1);
    const float n = static_cast<float>(count);
    float periods = std::floor(step / n);
    float within = step - periods * n;
    std::size_t k = saturating_index(std::floor(within));
    if (k >= count && std::isfinite(within)) {
        // A step just below a period boundary can round up onto the boundary itself; it belongs
        // to the next period's first step, not an index past the list.
        periods += 1.0f;
        within -= n;
        k = saturating_index(std::floor(within));
    }
    const float base = k < ratios.size() ? ratios[k] : 1.0f;
    float result = std::pow(period, periods) * base;
    const float f = within - static_cast<float>(k);
    if (f == 0.0f) return result;
    const float next =
        k + 1 < ratios.size() ? ratios[k + 1] : period * (ratios.empty() ? 1.0f : ratios.front());
    return result * std::pow(next / base, f);
}

}  // namespace

float Tuning::ratio(float step) const {
    // Ratios of 0 or below and a period of 0 have no geometric steps around them (0 times
    // infinity, a root of a negative number, 0 to a negative power): such a step sounds at
    // 0 Hz, not as NaN in every sample after it.
    const float result = raw_ratio(*this, step);
    return std::isfinite(result) ? result : 0.0f;
}

float pitch_to_frequency_in(const Tuning& tuning, float pitch, float root) {
    return root * tuning.ratio(pitch);
}

}  // namespace song
