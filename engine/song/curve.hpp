#pragma once
// Piecewise curves: the point type every curve of the program is made of, the one shaping
// function of its segments, and the two ways a point list is read (a closed single-cycle wave
// and an open envelope held flat outside its points).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace song {

// One point of a piecewise curve. The flags give the shape of the segment that starts here:
// neither "linear", `ease_in` only "ease-in", `ease_out` only "ease-out", both "ease".
struct WavePoint {
    float x = 0;
    float y = 0;
    bool ease_in = false;
    bool ease_out = false;

    bool operator==(const WavePoint&) const = default;
};

// The two shape flags on their own, as a curve word names them.
struct CurveShape {
    bool ease_in = false;
    bool ease_out = false;

    bool operator==(const CurveShape&) const = default;
};

// The shape of a segment at the fraction u (0..1) along it, in 32-bit float.
float shape(bool ease_in, bool ease_out, float u);

// y_a + (y_b - y_a) * shape(u) as one fused multiply-add.
float shaped_value(float y_a, float y_b, bool ease_in, bool ease_out, float u);

// "linear", "ease-in", "ease-out" or "ease".
std::string_view curve_word(bool ease_in, bool ease_out);
// The flags of one of the four curve words; none for any other text.
std::optional<CurveShape> curve_from_word(std::string_view word);

// Value of a closed, periodic curve at x (one cycle is 0..1); 0 without points.
float sample_wave_at(const std::vector<WavePoint>& points, float x);

// A table of `size` values of the periodic curve at i / size; empty without points.
std::vector<float> sample_wave(const std::vector<WavePoint>& points, std::size_t size);

// Value of an open curve at x, held flat before the first and after the last point; 0 without
// points.
float sample_envelope(const std::vector<WavePoint>& points, float x);

// A glide of `amount` over the whole span: (0, 0, shape) and (1, amount, linear); no points when
// the amount is exactly 0.
std::vector<WavePoint> ramp_curve(float amount, bool ease_in, bool ease_out);

// A gain ramp from 1 to `target`: (0, 1, shape) and (1, target, linear); no points when the
// target is exactly 1.
std::vector<WavePoint> volume_ramp(float target, bool ease_in, bool ease_out);

}  // namespace song
