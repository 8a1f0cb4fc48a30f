/*
 * Renders one note into float samples: harmonics from wave tables or swept pulses, plus noise,
 * shaped by envelopes, LFOs, pitch modulation and a low-pass filter. The constructor and the
 * builders store the recipe and then run the preparation step, which flattens it into a plan of
 * precomputed numbers for the frame loop. Each render call carries on from the running state the
 * last one left behind. A held note also shares atomics with a handle, through which release,
 * pitch and gain reach the loop while it runs.
 */
#include "engine/synth/voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/synth/table_block.hpp"

namespace synth {

namespace {

constexpr std::uint64_t max_frames = std::numeric_limits<std::uint64_t>::max();
// The shortest fade of a released voice: 15 ms.
constexpr std::uint64_t min_release_ramp = 662;

CurveFlags flags_of(const song::sound::CurvedTime& time) {
    return {time.ease_in, time.ease_out};
}

// The envelope shape at u; the linear shape needs no call.
inline float shaped(CurveFlags curve, float u) {
    if (!curve.ease_in && !curve.ease_out) return u;
    return song::shape(curve.ease_in, curve.ease_out, u);
}

// max(0, x) where a NaN gives 0.
inline float at_least_zero(float x) {
    return x > 0.0f ? x : 0.0f;
}

// min(a, b) where a NaN operand gives the other one.
inline float min_of(float a, float b) {
    if (a != a) return b;
    if (b != b) return a;
    return b < a ? b : a;
}

inline std::uint64_t floor_to_index(float x) {
    return common::saturating_frames(std::floor(x));
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Comparing against max_frames - b avoids computing a sum that wraps. A held voice has the
    // length max_frames, so adding its release leaves it at max_frames.
    return a > max_frames - b ? max_frames : a + b;
}

// Takes whole periods of 2pi out of a phase of at least 2pi in magnitude and returns how many. The
// remainder is exact: such a phase and the period are both multiples of 2^-21, and so is the
// remainder, which is below 8 in magnitude. Phases past 2^30 (far beyond any audible pitch) and
// non-finite ones are not passed here. Out of line, as the rare way.
[[gnu::noinline]] std::int64_t take_periods(float& phase) {
    constexpr double period = two_pi;
    const double x = phase;
    double k = std::trunc(x / period);
    double r = x - k * period;
    // The rounded quotient can be one off near a multiple of the period. The remainder and the
    // count are corrected together, so k * period + r still equals the original phase. The result
    // keeps the sign of the phase: a phase of 13.0 gives k = 2 and r of about 0.4336, and -13.0
    // gives -2 and about -0.4336.
    if (phase > 0.0f) {
        if (r < 0.0) {
            r += period;
            k -= 1.0;
        } else if (r >= period) {
            r -= period;
            k += 1.0;
        }
    } else {
        if (r > 0.0) {
            r -= period;
            k += 1.0;
        } else if (r <= -period) {
            r += period;
            k -= 1.0;
        }
    }
    phase = static_cast<float>(r);
    return static_cast<std::int64_t>(k);
}

// frac(multiplier * cycles) * 2pi: where a harmonic stands after `cycles` whole base periods. The
// product is exact in double for any float multiplier and fewer than 2^29 cycles (over three
// hours at 44100 Hz).
inline float harmonic_offset(float multiplier, std::int64_t cycles) {
    if (cycles == 0) return 0.0f;
    // Removing whole base periods shifts a harmonic with a fractional multiplier, and this offset
    // puts the shift back. With multiplier 1.5 and 3 cycles, turns is 4.5, so the offset is half a
    // cycle, or pi. Whole multipliers get 0. Because of the floor, a negative multiplier also
    // gives a fraction from 0 up: -0.25 after one cycle gives 0.75.
    const double turns = static_cast<double>(multiplier) * static_cast<double>(cycles);
    const double fraction = turns - std::floor(turns);
    if (!std::isfinite(fraction)) return 0.0f;
    return static_cast<float>(fraction * static_cast<double>(two_pi));
}

// From this frame on the LFOs' angle is taken from the frame in double. Before it, the float
// arithmetic of the recipe is within a few 10^-5 radians; after it, a float frame count and angle
// grow too coarse (16 frames and 0.008 rad after an hour).
constexpr std::uint64_t exact_lfo_frame = std::uint64_t{1} << 20;

// rate * frame / 44100 cycles, as an angle in [0, 2pi). Out of line: it is the rare way, and the
// frame loop stays as small as it was.
[[gnu::noinline]] float lfo_angle(std::uint64_t frame, float rate) {
    // Dropping the whole turns in double keeps the angle small before it is narrowed to float. At
    // frame 1048576 and 5 Hz, turns is about 118.886, so the angle is 0.886 * 2pi, about 5.57.
    const double turns =
        static_cast<double>(frame) * static_cast<double>(rate) / common::frame_rate_f;
    const double fraction = turns - std::floor(turns);
    if (!std::isfinite(fraction)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(fraction * static_cast<double>(two_pi));
}

}  // namespace

// Starts with flat curves, one pitch point at `frequency` and one volume point of 1. The frame
// counts are read from sound_ because the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so sound_ must stay declared ahead of those that
// read it.
Voice::Voice(song::sound::Sound sound, float frequency, common::Duration duration)
    : pitch_points_{{0.0f, frequency, false, false}},
      volume_points_{{0.0f, 1.0f, false, false}},
      sound_(std::move(sound)),
      duration_frames_(common::duration_to_frames(duration)),
      attack_frames_(common::seconds_to_frames(sound_.attack.time)),
      decay_frames_(common::seconds_to_frames(sound_.decay.time)),
      release_frames_(common::seconds_to_frames(sound_.release.time)),
      filter_env_frames_(common::seconds_to_frames(sound_.filter_env_time.time)),
      filter_cutoff_(sound_.filter_cutoff),
      filter_env_amount_(sound_.filter_env_amount),
      filter_env_curve_(flags_of(sound_.filter_env_time)) {
    prepare();
}

// Builds a note of zero length and then turns it into one without an end of its own: it stops only
// after a release has been requested and the fade has run out.
std::pair<Voice, VoiceHandle> Voice::sustained(song::sound::Sound sound, float frequency) {
    Voice voice(std::move(sound), frequency, common::Duration::zero());
    voice.duration_frames_ = max_frames;
    voice.sustained_ = true;
    voice.release_requested_ = std::make_shared<std::atomic<bool>>(false);
    voice.pitch_control_ = std::make_shared<common::AtomicF32>(1.0f);
    voice.gain_control_ = std::make_shared<common::AtomicF32>(1.0f);
    // One ramp stands in for both decay and release, so it takes the longer of them. A decay of
    // 4410 frames with no release gives a ramp of 4410; two zeros give the minimum of 662.
    voice.release_ramp_frames_ =
        std::max({voice.decay_frames_, voice.release_frames_, min_release_ramp});
    // The constructor prepared the plan before the length, the ramp and the pitch control were
    // set. Without this second run the plan could still treat the phase step as constant and the
    // pitch control would have no effect.
    voice.prepare();
    // The handle copies the shared pointers before the voice is moved out, since a moved-from
    // shared pointer is null. Voice and handle then own the same atomics, whichever of them lives
    // longer.
    VoiceHandle handle(voice.release_requested_, voice.pitch_control_, voice.gain_control_);
    return {std::move(voice), std::move(handle)};
}

Voice Voice::with_tables(WaveTables tables) && {
    return std::move(*this).with_tables(std::make_shared<const WaveTables>(std::move(tables)));
}

Voice Voice::with_tables(SharedWaveTables tables) && {
    // The harmonic plan holds raw pointers into these tables, so it has to be rebuilt whenever
    // they are replaced. The shared pointer keeps the tables in place when the voice itself is
    // moved.
    wave_tables_ = std::move(tables);
    prepare();
    return std::move(*this);
}

Voice Voice::with_lfo_tables(WaveTable vibrato, WaveTable tremolo) && {
    vibrato_table_ = std::move(vibrato);
    tremolo_table_ = std::move(tremolo);
    prepare();
    return std::move(*this);
}

// The pitch points replace the frequency given to the constructor rather than scaling it: their
// values are used directly as frequencies in Hz.
Voice Voice::with_envelopes(std::vector<song::WavePoint> pitch_points,
                            std::vector<song::WavePoint> volume_points) && {
    pitch_points_ = std::move(pitch_points);
    volume_points_ = std::move(volume_points);
    prepare();
    return std::move(*this);
}

const WaveTables& Voice::wave_tables() const {
    // A static empty set lets the function return a reference even when no tables were given.
    static const WaveTables none;
    return wave_tables_ ? *wave_tables_ : none;
}

std::optional<common::Duration> Voice::total_duration() const {
    if (sustained_) return std::nullopt;
    return common::frames_to_duration(saturating_add(duration_frames_, release_frames_));
}

// Has to run after any change to the recipe, the curves, the tables, the lengths or the pitch
// control, because the frame loop reads the plan built here. It can be repeated, as the lists are
// cleared first, and it leaves position, phase, noise and filter state alone.
void Voice::prepare() {
    const song::sound::Sound& s = sound_;
    Plan p;
    p.end_frames = saturating_add(duration_frames_, release_frames_);
    p.attack_f = static_cast<float>(attack_frames_);
    p.decay_f = static_cast<float>(decay_frames_);
    p.release_f = static_cast<float>(release_frames_);
    p.duration_f = static_cast<float>(duration_frames_);
    // The decay is placed so that it ends with the note. With a duration of 44100 and a decay of
    // 4410, this is -39690, so adding the frame turns positive after frame 39690. At frame 41895
    // the sum is 2205 and a linear decay stands at 0.5.
    p.decay_minus_duration_f = p.decay_f - p.duration_f;
    p.env_f = static_cast<float>(filter_env_frames_);
    // The lower bound of 1 keeps the fade from dividing by zero.
    p.ramp_f = static_cast<float>(std::max<std::uint64_t>(release_ramp_frames_, 1));
    p.attack_curve = flags_of(s.attack);
    p.decay_curve = flags_of(s.decay);
    p.release_curve = flags_of(s.release);
    // A held voice has a single fade, which follows the release curve, or the decay curve if the
    // sound has no release time.
    p.fade_curve = s.release.time > 0.0f ? p.release_curve : p.decay_curve;
    p.sustain = s.sustain;
    p.volume = s.volume;

    p.tremolo_on = s.tremolo.depth > 0.0f;
    p.tremolo_fixed = tremolo_table_.empty();
    p.tremolo_coef = two_pi * s.tremolo.rate;
    p.tremolo_rate = s.tremolo.rate;
    p.tremolo_depth = s.tremolo.depth;
    // Without a table the tremolo is a constant gain in the middle of its range: a depth of 0.4
    // gives 0.8, the same as a table sample of 0 would.
    p.tremolo_gain = 1.0f - s.tremolo.depth * 0.5f;

    p.noise_on = s.noise > 0.0f;
    p.noise = s.noise;
    p.steps_on = s.steps != 0;
    p.steps = static_cast<float>(s.steps);
    p.sweep_on = s.duty_sweep != 0.0f;
    p.duty_sweep = s.duty_sweep;
    p.distortion_on = s.distortion > 0.0f;
    p.distortion_gain = s.distortion + 1.0f;

    // A curve of at most one point has the same value everywhere.
    p.volume_fixed = volume_points_.size() <= 1;
    p.volume_value = song::sample_envelope(volume_points_, 0.0f);
    p.pitch_fixed = pitch_points_.size() <= 1;
    p.pitch_value = song::sample_envelope(pitch_points_, 0.0f);

    p.filter_on = filter_cutoff_ > 0.0f;
    p.filter_cutoff = filter_cutoff_;
    p.filter_env_amount = filter_env_amount_;
    {
        // The envelope fraction is 0 from the envelope's end on.
        const float e = shaped(filter_env_curve_, 0.0f);
        const float fc = at_least_zero(std::fma(filter_env_amount_, e, filter_cutoff_));
        // The share of the distance to the input that the filter covers in one frame. A cutoff of
        // 1000 Hz gives a of about 0.867 and a share of about 0.133; at 0 Hz the share is 0 and
        // the output stands still.
        const float a = std::exp(-two_pi * fc / common::frame_rate_f);
        p.filter_rest = 1.0f - a;
    }

    p.slide_on = s.slide_time > 0.0f;
    p.slide_amount = s.slide_amount;
    p.slide_time = s.slide_time;
    p.vibrato_on = s.vibrato.depth > 0.0f;
    p.vibrato_depth = s.vibrato.depth;
    p.vibrato_rate = s.vibrato.rate;
    // The test for an empty list also guards the frame loop, which takes the step number modulo
    // the list's length.
    p.arpeggio_on = !s.arpeggio.empty() && s.arpeggio_rate > 0.0f;
    p.arpeggio_rate = s.arpeggio_rate;

    // When nothing can bend the pitch, each frame adds the same step, about 0.0627 rad at 440 Hz,
    // and the per-frame pitch work is skipped. The mere presence of a pitch control rules this
    // out, even while it stands at 1, because it may change at any frame.
    p.phase_fixed =
        p.pitch_fixed && !pitch_control_ && !p.slide_on && !p.vibrato_on && !p.arpeggio_on;
    p.phase_step = p.pitch_value * two_pi / common::frame_rate_f;
    plan_ = p;

    harmonic_plan_.clear();
    harmonic_plan_.reserve(s.harmonics.size());
    pair_tables_.clear();
    const WaveTables& tables = wave_tables();
    for (std::size_t k = 0; k < s.harmonics.size(); ++k) {
        const song::sound::Harmonic& h = s.harmonics[k];
        HarmonicPlan plan;
        plan.multiplier = h.multiplier;
        plan.weight = h.weight;
        plan.duty = h.duty;
        // A swept duty changes with the frame, so it cannot be read from a fixed table; such a
        // harmonic is computed directly, even if it has a table.
        plan.pulse = p.sweep_on && h.duty > 0.0f;
        // Tables belong to harmonics by index. A harmonic past the end of the list or with an
        // empty table is left without one and adds silence, as the table reader must not be given
        // an empty table.
        if (k < tables.size() && !tables[k].empty()) {
            const WaveTable& table = tables[k];
            plan.table = table.data();
            plan.size = table.size();
            // Kept as an index, not a pointer, because pair_tables_ may still reallocate while the
            // later harmonics are appended.
            plan.pairs = pair_tables_.size();
            const std::vector<double> pairs = pair_table(table);
            pair_tables_.insert(pair_tables_.end(), pairs.begin(), pairs.end());
        }
        harmonic_plan_.push_back(plan);
    }
    place_harmonics();
}

void Voice::place_harmonics() {
    place_harmonics(harmonic_plan_.data(), harmonic_plan_.size(), cycles_);
}

void Voice::place_harmonics(HarmonicPlan* harmonics, std::size_t count, std::int64_t cycles) {
    // Each offset is derived anew from the total number of cycles instead of being advanced, so
    // rounding errors do not build up over a long note.
    for (std::size_t k = 0; k < count; ++k)
        harmonics[k].offset = harmonic_offset(harmonics[k].multiplier, cycles);
}

// The frame loop, in three passes over blocks of frames: the phase and noise of each frame (both
// sequential), the harmonic sums (independent per frame, so they run several frames at a time),
// and the envelopes, gains and filter. Each frame sees exactly the arithmetic of the one-frame
// description; only the order in which independent frames are computed differs.
struct Voice::Kernel {
    static constexpr std::size_t block = 128;

    // Inlining is forced so that the body is compiled with the instruction set of the caller,
    // run_portable or run_avx2. The flag itself only selects which table function is called.
    template <bool Avx2>
    [[gnu::always_inline]] static inline std::size_t run(Voice& v, float* out, std::size_t count) {
        const Plan p = v.plan_;
        const bool sustained = v.sustained_;
        // The running state lives in locals and is stored back after the loop, so every way out of
        // the loop has to reach those stores. The harmonic offsets are the exception: they are
        // rewritten in the voice's own plan.
        std::uint64_t position = v.position_;
        float phase = v.phase_;
        std::int64_t periods = v.cycles_;
        std::uint32_t noise_state = v.noise_state_;
        float filter_state = v.filter_state_;
        bool releasing = v.releasing_;
        std::uint64_t release_start = v.release_start_;
        const std::uint64_t attack_frames = v.attack_frames_;
        const std::uint64_t decay_frames = v.decay_frames_;
        const std::uint64_t release_frames = v.release_frames_;
        const std::uint64_t duration_frames = v.duration_frames_;
        const std::uint64_t env_frames = v.filter_env_frames_;
        const std::uint64_t ramp_frames = v.release_ramp_frames_;
        const CurveFlags env_curve = v.filter_env_curve_;

        HarmonicPlan* const harmonics = v.harmonic_plan_.data();
        const std::size_t harmonic_count = v.harmonic_plan_.size();
        const double* const pairs = v.pair_tables_.data();
        const std::uint32_t steps = v.sound_.steps;
        const float* const tremolo_table = v.tremolo_table_.data();
        const std::size_t tremolo_size = v.tremolo_table_.size();
        const float* const vibrato_table = v.vibrato_table_.data();
        const std::size_t vibrato_size = v.vibrato_table_.size();
        const float* const arpeggio = v.sound_.arpeggio.data();
        const std::size_t arpeggio_count = v.sound_.arpeggio.size();
        const std::atomic<bool>* const release_flag = v.release_requested_.get();
        const common::AtomicF32* const pitch_control = v.pitch_control_.get();
        const common::AtomicF32* const gain_control = v.gain_control_.get();
        const std::vector<song::WavePoint>& volume_points = v.volume_points_;
        const std::vector<song::WavePoint>& pitch_points = v.pitch_points_;

        if (!sustained) {
            // Past the end this leaves a count of 0, so the call writes nothing and returns 0.
            const std::uint64_t left = p.end_frames > position ? p.end_frames - position : 0;
            if (left < count) count = static_cast<std::size_t>(left);
        }

        float phases[block];
        float noises[block];
        float sums[block];
        float envelopes[block];
        float tremolos[block];
        float curve_values[block];
        float gains[block];
        std::size_t produced = 0;
        bool ended = false;
        while (produced < count && !ended) {
            // Blocks start at multiples of `block` frames, where alone the phase is wrapped, so
            // the samples do not depend on how the frames are asked for.
            const auto into_block = static_cast<std::size_t>(position % block);
            // The first block is cut short to get back onto the grid. Starting at position 100
            // with 512 frames wanted, the blocks are 28, 128, 128, 128 and 100 frames.
            const std::size_t want = std::min(block - into_block, count - produced);
            const std::uint64_t base = position;
            if (into_block == 0 && std::fabs(phase) >= two_pi && std::fabs(phase) < 1073741824.0f)
                [[unlikely]] {
                periods += take_periods(phase);
                // The offsets must change together with the phase, or harmonics with fractional
                // multipliers would jump at the wrap.
                place_harmonics(harmonics, harmonic_count, periods);
            }

            // Pass 1: end of a held voice, noise and phase, frame after frame.
            std::size_t m = 0;
            // Here m counts the frames that really belong to the voice. If the voice ends inside
            // the block, m stays below want and the later passes cover only those frames.
            for (; m < want; ++m) {
                const std::uint64_t frame = base + m;
                if (sustained) {
                    if (releasing) {
                        const std::uint64_t since =
                            frame > release_start ? frame - release_start : 0;
                        // The frame that reaches the ramp's length is not produced. With a release
                        // at frame 1000 and a ramp of 662, the last frame is 1661.
                        if (since >= ramp_frames) {
                            ended = true;
                            break;
                        }
                    } else if (release_flag->load(std::memory_order_relaxed)) {
                        releasing = true;
                        release_start = frame;
                        if (ramp_frames == 0) {
                            ended = true;
                            break;
                        }
                    }
                }
                // Stored before it is advanced, so the first frame sounds at the starting phase.
                phases[m] = phase;
                if (p.noise_on) {
                    // A linear congruential generator that relies on unsigned wraparound. Only the
                    // upper 16 bits are used, since the low bits of such a generator repeat after
                    // short periods. They map 0..65535 to -1 up to just below 1.
                    noise_state = noise_state * 1103515245u + 12345u;
                    noises[m] = static_cast<float>(noise_state >> 16) * (1.0f / 32768.0f) - 1.0f;
                } else {
                    noises[m] = 0.0f;
                }
                if (p.phase_fixed) {
                    phase += p.phase_step;
                    continue;
                }
                const float pos = static_cast<float>(frame);
                float progress = 0.0f;
                // The check avoids 0 / 0 for a note of no length. Progress goes above 1 during the
                // release tail, and for a held voice, whose length is max_frames, it stays
                // practically at 0, the start of its curves.
                if (duration_frames != 0) progress = pos / p.duration_f;
                float frequency =
                    p.pitch_fixed ? p.pitch_value : song::sample_envelope(pitch_points, progress);
                if (pitch_control != nullptr) frequency *= pitch_control->load();
                // Slide, vibrato and arpeggio add up in semitones and become one frequency factor
                // at the end, so 12 doubles the pitch. The slide runs linearly from its full
                // amount to 0: an amount of -12 over 0.1 s still gives -6 at frame 2205, a factor
                // of about 0.707.
                float offset = 0.0f;
                if (p.slide_on)
                    offset += p.slide_amount *
                              at_least_zero(1.0f - (pos / common::frame_rate_f) / p.slide_time);
                if (p.vibrato_on) {
                    const float angle = frame < exact_lfo_frame
                                            ? (pos / common::frame_rate_f) * p.vibrato_rate * two_pi
                                            : lfo_angle(frame, p.vibrato_rate);
                    const float lfo = table_sample(vibrato_table, vibrato_size, angle);
                    offset += p.vibrato_depth * lfo;
                }
                if (p.arpeggio_on) {
                    // The number of arpeggio steps since the start, wrapped around the list. At 10
                    // steps per second, frame 4410 begins step 1, and with three entries frame
                    // 13230 is step 3 and returns to entry 0.
                    const std::uint64_t k =
                        floor_to_index(p.arpeggio_rate * pos / common::frame_rate_f);
                    offset += arpeggio[k % arpeggio_count];
                }
                // An offset of 0 would give a factor of 1, so the costly power is skipped.
                if (offset != 0.0f) frequency *= std::pow(2.0f, offset / 12.0f);
                phase += frequency * two_pi / common::frame_rate_f;
            }

            // Pass 2: the harmonic sums, harmonic after harmonic, so in the order of the sum.
            for (std::size_t i = 0; i < m; ++i) sums[i] = 0.0f;
            for (std::size_t k = 0; k < harmonic_count; ++k) {
                const HarmonicPlan& h = harmonics[k];
                if (h.pulse) {
                    for (std::size_t i = 0; i < m; ++i) {
                        float progress = 0.0f;
                        if (duration_frames != 0)
                            progress = min_of(static_cast<float>(base + i) / p.duration_f, 1.0f);
                        float theta = h.multiplier * phases[i] + h.offset;
                        if (p.steps_on) theta = quantise_phase(theta, p.steps);
                        // The share of the cycle spent at +weight. A duty of 0.5 with a sweep of
                        // 0.25 reaches 0.625 halfway through the note and 0.75 at its end. As
                        // progress is capped at 1, the width then holds through the release.
                        const float d =
                            std::clamp(std::fma(p.duty_sweep, progress, h.duty), 0.0f, 1.0f);
                        const float cycles = theta / two_pi;
                        const float c = cycles - std::trunc(cycles);
                        sums[i] += c < d ? h.weight : -h.weight;
                    }
                } else if (h.table == nullptr) {
                    // Adding +0 leaves every sum as it is except -0, which becomes +0.
                    for (std::size_t i = 0; i < m; ++i) sums[i] += 0.0f;
                } else {
                    const TableHarmonic table{{h.table, h.size}, pairs + h.pairs, h.multiplier,
                                              h.weight,          steps,           h.offset};
                    if constexpr (Avx2) {
                        add_table_harmonic(table, {phases, m}, {sums, m});
                    } else {
                        add_table_harmonic_portable(table, {phases, m}, {sums, m});
                    }
                }
            }

            // Pass 3: envelopes, gains and the filter, each factor over the whole block first so
            // that the final products run as one short loop. Where every envelope stage is 1 (most
            // of a note) the envelope is the constant 1 * sustain.
            const std::uint64_t last = base + m - 1;
            // The attack can only matter from the start of the block and the other stages only
            // towards its end, so checking the first and the last frame covers those between. The
            // decay test uses the same float expression as the slow loop, so both round alike and
            // agree on where the decay begins.
            const bool envelope_steady =
                m == 0 ||
                (base >= attack_frames &&
                 (sustained ? !releasing || release_start > last
                            : (decay_frames == 0 ||
                               !(p.decay_minus_duration_f + static_cast<float>(last) > 0.0f)) &&
                                  (release_frames == 0 || last < duration_frames)));
            if (envelope_steady) {
                std::fill_n(envelopes, m, 1.0f * p.sustain);
            } else {
                for (std::size_t i = 0; i < m; ++i) {
                    const std::uint64_t frame = base + i;
                    const float pos = static_cast<float>(frame);
                    float attack = 1.0f;
                    // The frame test also implies that attack_f is above 0, so the division is
                    // valid.
                    if (frame < attack_frames) attack = shaped(p.attack_curve, pos / p.attack_f);
                    float tail = 1.0f;
                    if (!sustained) {
                        float decay = 1.0f;
                        if (decay_frames > 0) {
                            const float u = p.decay_minus_duration_f + pos;
                            if (u > 0.0f)
                                decay = shaped(p.decay_curve, at_least_zero(1.0f - u / p.decay_f));
                        }
                        float release = 1.0f;
                        if (frame >= duration_frames && release_frames > 0)
                            release =
                                shaped(p.release_curve,
                                       at_least_zero(1.0f - (pos - p.duration_f) / p.release_f));
                        tail = decay * release;
                    } else if (releasing && frame >= release_start) {
                        // The fade counts from the recorded release frame, not from the block's
                        // start: 331 frames into a ramp of 662, a linear fade stands at 0.5.
                        const float since = static_cast<float>(frame - release_start);
                        tail = shaped(p.fade_curve, at_least_zero(1.0f - since / p.ramp_f));
                    }
                    // The smaller stage wins instead of their product. A note released while its
                    // attack stands at 0.3 and its tail at 0.9 sounds at 0.3 and goes on rising
                    // until the two curves cross.
                    float envelope = min_of(attack, tail);
                    if (envelope != envelope) envelope = attack;
                    envelopes[i] = envelope * p.sustain;
                }
            }

            if (!p.tremolo_on) {
                std::fill_n(tremolos, m, 1.0f);
            } else if (p.tremolo_fixed) {
                std::fill_n(tremolos, m, p.tremolo_gain);
            } else {
                for (std::size_t i = 0; i < m; ++i) {
                    const std::uint64_t frame = base + i;
                    const float pos = static_cast<float>(frame);
                    const float angle = frame < exact_lfo_frame
                                            ? p.tremolo_coef * pos / common::frame_rate_f
                                            : lfo_angle(frame, p.tremolo_rate);
                    // Maps the table's -1..1 to 0..1, so the tremolo only lowers the gain: at a
                    // depth of 0.4, a sample of -1 leaves 1 and a sample of 1 gives 0.6.
                    const float level =
                        0.5f * table_sample(tremolo_table, tremolo_size, angle) + 0.5f;
                    tremolos[i] = 1.0f - p.tremolo_depth * level;
                }
            }

            if (p.volume_fixed) {
                std::fill_n(curve_values, m, p.volume_value);
            } else {
                for (std::size_t i = 0; i < m; ++i) {
                    float progress = 0.0f;
                    if (duration_frames != 0)
                        progress = static_cast<float>(base + i) / p.duration_f;
                    curve_values[i] = song::sample_envelope(volume_points, progress);
                }
            }

            if (gain_control == nullptr) {
                std::fill_n(gains, m, 1.0f);
            } else {
                // Loaded for each frame, so a gain change made while rendering can take effect
                // inside a block.
                for (std::size_t i = 0; i < m; ++i) gains[i] = gain_control->load();
            }

            // The signal with noise (and distortion), then the raw samples.
            const float noise_amount = p.noise;
            for (std::size_t i = 0; i < m; ++i) sums[i] = sums[i] + noise_amount * noises[i];
            // The noise is already in the sum, so the distortion bends both together. The tanh
            // holds the result within -1..1 before the gains are applied.
            if (p.distortion_on) {
                for (std::size_t i = 0; i < m; ++i)
                    sums[i] = std::tanh(sums[i] * p.distortion_gain);
            }
            float* const block_out = out + produced;
            const float level = p.volume;
            // The grouping and order of the factors are part of the result: float products are not
            // associative, so regrouping them would change the low bits of the samples.
            for (std::size_t i = 0; i < m; ++i)
                block_out[i] = tremolos[i] * (envelopes[i] * sums[i]) * level * gains[i] *
                               curve_values[i] * 0.5f;

            if (p.filter_on) {
                // Each output depends on the one before it, so this loop must run in frame order.
                // The state moves towards the input by the share keep: from 0 with an input of 0.5
                // and a keep of 0.133, it reaches about 0.066.
                for (std::size_t i = 0; i < m; ++i) {
                    const std::uint64_t frame = base + i;
                    float keep = p.filter_rest;
                    if (frame < env_frames) {
                        const float pos = static_cast<float>(frame);
                        // The envelope starts at full height and falls. With a linear curve, a
                        // cutoff of 500 and an amount of 2000, the filter opens at 2500 Hz, passes
                        // 1500 Hz halfway and rests at 500 Hz. A negative amount cannot push the
                        // cutoff below 0.
                        const float e = shaped(env_curve, 1.0f - min_of(pos / p.env_f, 1.0f));
                        const float fc =
                            at_least_zero(std::fma(p.filter_env_amount, e, p.filter_cutoff));
                        keep = 1.0f - std::exp(-two_pi * fc / common::frame_rate_f);
                    }
                    filter_state += (block_out[i] - filter_state) * keep;
                    block_out[i] = filter_state;
                }
            }
            produced += m;
            position = base + m;
        }

        v.position_ = position;
        v.phase_ = phase;
        v.cycles_ = periods;
        v.noise_state_ = noise_state;
        v.filter_state_ = filter_state;
        v.releasing_ = releasing;
        v.release_start_ = release_start;
        return produced;
    }

    static std::size_t run_portable(Voice& v, float* out, std::size_t count) {
        return run<false>(v, out, count);
    }

#if defined(__x86_64__) || defined(__i386__)
    // The same loop where the processor has AVX2 and fused multiply-add: std::fma becomes one
    // instruction instead of a library call and the harmonics run eight frames at a time.
    // Contraction of other expressions stays off (see CMakeLists.txt), so both give the same bits.
    [[gnu::target("avx2,fma")]] static std::size_t run_avx2(Voice& v, float* out,
                                                            std::size_t count) {
        return run<true>(v, out, count);
    }
#endif

    using Run = std::size_t (*)(Voice&, float*, std::size_t);
    static Run pick() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        // Both features are required because run_avx2 is compiled with both; a processor lacking
        // either would stop at an illegal instruction.
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &run_avx2;
#endif
        return &run_portable;
    }
};

// The loop is chosen once, on the first call, and kept for all voices. A result below the size of
// `out` means that the voice has ended, and the rest of `out` is left untouched.
std::size_t Voice::render(std::span<float> out) {
    static const Kernel::Run run = Kernel::pick();
    return run(*this, out.data(), out.size());
}

std::size_t Voice::render_portable(std::span<float> out) {
    return Kernel::run_portable(*this, out.data(), out.size());
}

// Holds the same values that the frame loop stores back. A new piece of running state has to be
// added there, here and in resume, or a resumed voice would sound different.
Voice::Progress Voice::progress() const {
    return {position_, phase_, cycles_, noise_state_, filter_state_, releasing_, release_start_};
}

// Restores only the running state, so the voice must have been built from the same recipe, tables
// and curves for the sound to continue unchanged.
void Voice::resume(const Progress& progress) {
    position_ = progress.position;
    phase_ = progress.phase;
    cycles_ = progress.cycles;
    // The offsets are not part of the progress; they follow from cycles_, which must therefore be
    // set first.
    place_harmonics();
    noise_state_ = progress.noise_state;
    filter_state_ = progress.filter_state;
    releasing_ = progress.releasing;
    release_start_ = progress.release_start;
}

std::optional<float> Voice::next() {
    float sample = 0.0f;
    // Mixing single samples with larger renders gives the same sound, since the phase is wrapped
    // by position and not by call.
    if (render(std::span<float>(&sample, 1)) == 0) return std::nullopt;
    return sample;
}

}  // namespace synth
