#include "engine/synth/table_block.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TALLOWHORN_SYNTH_AVX2 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/synth/wave_table.hpp"

namespace synth {

namespace {

[[gnu::always_inline]] inline void add_frames(const TableHarmonic& h, const float* phase,
                                              float* sum, std::size_t from, std::size_t to) {
    const float steps = static_cast<float>(h.steps);
    const float* table = h.table.data();
    const std::size_t size = h.table.size();
    for (std::size_t i = from; i < to; ++i) {
        float theta = h.multiplier * phase[i] + h.offset;
        if (h.steps != 0) theta = quantise_phase(theta, steps);
        sum[i] += h.weight * table_sample(table, size, theta);
    }
}

#ifdef TALLOWHORN_SYNTH_AVX2
// The remainder of four phases below 2^30 in magnitude after division by 2pi, as wrap_two_pi
// computes it but with only the correction that can change a table read: a positive phase that is
// an exact multiple of 2pi gives a quotient one short (2pi * (1 / 2pi) rounds below 1), and the
// remainder must drop from 2pi to 0. A negative multiple gives -2pi instead of -0, which the read
// turns into 0 all the same. Below 2^30 the rounded quotient is otherwise never off: a float phase
// that is not an exact multiple lies at least 2^-21 from every multiple of 2pi, far more than the
// product's rounding error.
[[gnu::target("avx2,fma")]] inline __m128 wrap4(__m128 phase) {
    const __m256d period = _mm256_set1_pd(static_cast<double>(two_pi));
    const __m256d inverse = _mm256_set1_pd(1.0 / static_cast<double>(two_pi));
    const __m256d x = _mm256_cvtps_pd(phase);
    const __m256d q =
        _mm256_round_pd(_mm256_mul_pd(x, inverse), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(q, period));
    const __m256d over = _mm256_and_pd(_mm256_cmp_pd(r, period, _CMP_GE_OQ), period);
    return _mm256_cvtpd_ps(_mm256_sub_pd(r, over));
}

// Eight frames at a time: the operations of `table_sample` lane by lane, so the same bits.
[[gnu::target("avx2,fma")]] void add_avx2(const TableHarmonic& h, const float* phase, float* sum,
                                          std::size_t m) {
    std::size_t i = 0;
    if (h.table.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        const __m256 multiplier = _mm256_set1_ps(h.multiplier);
        const __m256 weight = _mm256_set1_ps(h.weight);
        const __m256 offset = _mm256_set1_ps(h.offset);
        const __m256 two_pi_v = _mm256_set1_ps(two_pi);
        const __m256 steps = _mm256_set1_ps(static_cast<float>(h.steps));
        const __m256 size = _mm256_set1_ps(static_cast<float>(h.table.size()));
        const __m256 last = _mm256_set1_ps(static_cast<float>(h.table.size() - 1));
        const __m256 zero = _mm256_setzero_ps();
        const __m256 sign = _mm256_set1_ps(-0.0f);
        const __m256 fast_limit = _mm256_set1_ps(1073741824.0f);
        const double* pairs = h.pairs;
        for (; i + 8 <= m; i += 8) {
            __m256 theta =
                _mm256_add_ps(_mm256_mul_ps(multiplier, _mm256_loadu_ps(phase + i)), offset);
            if (h.steps != 0) {
                const __m256 levels =
                    _mm256_floor_ps(_mm256_mul_ps(_mm256_div_ps(theta, two_pi_v), steps));
                theta = _mm256_mul_ps(_mm256_div_ps(levels, steps), two_pi_v);
            }
            const __m256 magnitude = _mm256_andnot_ps(sign, theta);
            if (_mm256_movemask_ps(_mm256_cmp_ps(magnitude, fast_limit, _CMP_LT_OQ)) != 0xFF) {
                // Huge or not-a-number phases: the library's remainder.
                add_frames(h, phase, sum, i, i + 8);
                continue;
            }
            __m256 p = _mm256_set_m128(wrap4(_mm256_extractf128_ps(theta, 1)),
                                       wrap4(_mm256_castps256_ps128(theta)));
            // A zero remainder keeps the sign of the phase, as fmod does.
            p = _mm256_blendv_ps(p, _mm256_and_ps(theta, sign), _mm256_cmp_ps(p, zero, _CMP_EQ_OQ));
            p = _mm256_blendv_ps(p, _mm256_add_ps(p, two_pi_v), _mm256_cmp_ps(p, zero, _CMP_LT_OQ));
            const __m256 x = _mm256_div_ps(_mm256_mul_ps(size, p), two_pi_v);
            // max first: a NaN index reads entry 0.
            const __m256i index = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(x, zero), last));
            // Entry and successor of each lane with one 64-bit load, then split into the entries
            // (a) and their successors (b) in lane order. Plain loads beat gathers here.
            alignas(32) int lane[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lane), index);
            const __m256 low = _mm256_castpd_ps(
                _mm256_setr_pd(pairs[lane[0]], pairs[lane[1]], pairs[lane[2]], pairs[lane[3]]));
            const __m256 high = _mm256_castpd_ps(
                _mm256_setr_pd(pairs[lane[4]], pairs[lane[5]], pairs[lane[6]], pairs[lane[7]]));
            const __m256 a = _mm256_castpd_ps(_mm256_permute4x64_pd(
                _mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                _MM_SHUFFLE(3, 1, 2, 0)));
            const __m256 b = _mm256_castpd_ps(_mm256_permute4x64_pd(
                _mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))),
                _MM_SHUFFLE(3, 1, 2, 0)));
            const __m256 fraction = _mm256_sub_ps(x, _mm256_cvtepi32_ps(index));
            const __m256 value = _mm256_fmadd_ps(_mm256_sub_ps(b, a), fraction, a);
            _mm256_storeu_ps(sum + i,
                             _mm256_add_ps(_mm256_loadu_ps(sum + i), _mm256_mul_ps(weight, value)));
        }
    }
    add_frames(h, phase, sum, i, m);
}

#endif

using Add = void (*)(const TableHarmonic&, const float*, float*, std::size_t);

void add_portable(const TableHarmonic& h, const float* phase, float* sum, std::size_t m) {
    add_frames(h, phase, sum, 0, m);
}

Add pick() {
#ifdef TALLOWHORN_SYNTH_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &add_avx2;
#endif
    return &add_portable;
}

}  // namespace

std::vector<double> pair_table(std::span<const float> table) {
    std::vector<double> pairs(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const float pair[2] = {table[i], table[i + 1 == table.size() ? 0 : i + 1]};
        std::memcpy(&pairs[i], pair, sizeof pair);
    }
    return pairs;
}

float quantise_phase(float theta, float steps) {
    return std::floor(theta / two_pi * steps) / steps * two_pi;
}

void add_table_harmonic(const TableHarmonic& harmonic, std::span<const float> phases,
                        std::span<float> sums) {
    static const Add add = pick();
    add(harmonic, phases.data(), sums.data(), std::min(phases.size(), sums.size()));
}

void add_table_harmonic_portable(const TableHarmonic& harmonic, std::span<const float> phases,
                                 std::span<float> sums) {
    add_portable(harmonic, phases.data(), sums.data(), std::min(phases.size(), sums.size()));
}

}  // namespace synth
