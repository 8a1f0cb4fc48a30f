#pragma once
// The oscillator voice: one note of one sound rendered frame by frame as a mono stream at 44100
// frames per second. It sums the sound's harmonics (wave tables or swept pulses) and noise, and
// shapes them with the attack and end fades, tremolo, distortion, a volume curve and a one-pole
// low-pass filter; its pitch follows a frequency curve plus slide, vibrato and arpeggio.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/duration.hpp"
#include "common/frame_rate.hpp"
#include "engine/song/curve.hpp"
#include "engine/song/sound.hpp"
#include "engine/synth/voice_handle.hpp"
#include "engine/synth/wave_table.hpp"

namespace synth {

// The two shape flags of an envelope stage.
struct CurveFlags {
    bool ease_in = false;
    bool ease_out = false;
};

class Voice {
public:
    // A one-shot voice of `duration` (plus the sound's release). Its pitch is the constant
    // `frequency` and its volume curve the constant 1. It has no tables yet: until `with_tables`
    // it sounds only its noise and its duty-swept pulses.
    Voice(song::sound::Sound sound, float frequency, common::Duration duration);

    // A voice held until its handle releases it; it then fades over the longest of the sound's
    // decay, its release and 15 ms.
    static std::pair<Voice, VoiceHandle> sustained(song::sound::Sound sound, float frequency);

    // One table per harmonic of the sound, in the same order.
    Voice with_tables(WaveTables tables) &&;
    Voice with_tables(SharedWaveTables tables) &&;
    // The vibrato and tremolo waves; either may be empty.
    Voice with_lfo_tables(WaveTable vibrato, WaveTable tremolo) &&;
    // Frequency in Hz and gain over the held part of the note (x = fraction of it).
    Voice with_envelopes(std::vector<song::WavePoint> pitch_points,
                         std::vector<song::WavePoint> volume_points) &&;

    // Writes the next frames and returns how many it wrote; fewer than out.size() means the voice
    // has ended after them.
    std::size_t render(std::span<float> out);
    // `render` without processor-specific instructions; the same samples, for checking.
    std::size_t render_portable(std::span<float> out);
    // The next sample, or none once the voice has ended.
    std::optional<float> next();

    // What changes while a voice plays; everything else comes from its recipe.
    struct Progress {
        std::uint64_t position = 0;
        float phase = 0;
        std::int64_t cycles = 0;
        std::uint32_t noise_state = 0x12345678u;
        float filter_state = 0;
        bool releasing = false;
        std::uint64_t release_start = 0;
    };
    Progress progress() const;
    // Puts the voice where another voice of the same recipe stood when it gave `progress`: from
    // then on both render the same samples.
    void resume(const Progress& progress);

    unsigned channels() const { return 1; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    // (duration + release) frames of playing time; none for a sustained voice.
    std::optional<common::Duration> total_duration() const;

    bool releasing() const { return releasing_; }
    std::uint64_t release_start() const { return release_start_; }
    const std::vector<song::WavePoint>& pitch_points() const { return pitch_points_; }
    const std::vector<song::WavePoint>& volume_points() const { return volume_points_; }
    const song::sound::Sound& sound() const { return sound_; }
    const WaveTables& wave_tables() const;
    const WaveTable& vibrato_table() const { return vibrato_table_; }
    const WaveTable& tremolo_table() const { return tremolo_table_; }
    std::uint64_t duration_frames() const { return duration_frames_; }
    std::uint64_t position() const { return position_; }
    std::uint64_t attack_frames() const { return attack_frames_; }
    std::uint64_t decay_frames() const { return decay_frames_; }
    std::uint64_t release_frames() const { return release_frames_; }
    std::uint64_t release_ramp_frames() const { return release_ramp_frames_; }
    std::uint64_t filter_env_frames() const { return filter_env_frames_; }
    // The phase within the current stretch of periods; the whole phase is
    // `phase() + cycles() * two_pi`.
    float phase() const { return phase_; }
    // Whole periods taken out of the phase so far.
    std::int64_t cycles() const { return cycles_; }
    std::uint32_t noise_state() const { return noise_state_; }
    float filter_state() const { return filter_state_; }
    float filter_cutoff() const { return filter_cutoff_; }
    float filter_env_amount() const { return filter_env_amount_; }
    CurveFlags filter_env_curve() const { return filter_env_curve_; }
    bool is_sustained() const { return sustained_; }

private:
    // One harmonic as the frame loop reads it.
    struct HarmonicPlan {
        const float* table = nullptr;  // null: the harmonic adds nothing (a pulse needs none)
        std::size_t size = 0;
        std::size_t pairs = 0;  // where its entries start in `pair_tables_`
        float multiplier = 1;
        float weight = 1;
        float duty = 0;
        // The harmonic's phase at `cycles_` whole base periods: frac(multiplier * cycles) * 2pi,
        // 0 for whole multipliers.
        float offset = 0;
        bool pulse = false;  // a duty-swept pulse instead of the table
    };

    // The per-voice constants of the frame loop, derived from the fields whenever they change.
    struct Plan {
        std::uint64_t end_frames = 0;  // one-shot: duration + release, saturated
        float attack_f = 0;
        float decay_f = 0;
        float release_f = 0;
        float duration_f = 0;
        float decay_minus_duration_f = 0;
        float env_f = 0;
        float ramp_f = 1;  // sustained: max(release ramp, 1)
        CurveFlags attack_curve;
        CurveFlags decay_curve;
        CurveFlags release_curve;
        CurveFlags fade_curve;  // sustained: the curve of the fade after a release
        float sustain = 1;
        float volume = 1;
        bool tremolo_on = false;
        bool tremolo_fixed = false;  // no tremolo table: a constant gain
        float tremolo_coef = 0;      // 2pi * rate
        float tremolo_rate = 0;
        float tremolo_depth = 0;
        float tremolo_gain = 1;
        bool noise_on = false;
        float noise = 0;
        bool steps_on = false;
        float steps = 0;
        bool sweep_on = false;
        float duty_sweep = 0;
        bool distortion_on = false;
        float distortion_gain = 1;
        bool volume_fixed = false;
        float volume_value = 0;
        bool pitch_fixed = false;
        float pitch_value = 0;
        bool filter_on = false;
        float filter_cutoff = 0;
        float filter_env_amount = 0;
        float filter_rest = 0;  // 1 - a once the filter envelope has run out
        bool slide_on = false;
        float slide_amount = 0;
        float slide_time = 0;
        bool vibrato_on = false;
        float vibrato_depth = 0;
        float vibrato_rate = 0;
        bool arpeggio_on = false;
        float arpeggio_rate = 0;
        bool phase_fixed = false;  // constant phase step
        float phase_step = 0;
    };
    struct Kernel;
    friend struct Kernel;

    // Rebuilds the plan; called whenever a field it reads changes.
    void prepare();
    // Sets each harmonic's offset for the periods in `cycles_` (or `cycles`).
    void place_harmonics();
    [[gnu::noinline]] static void place_harmonics(HarmonicPlan* harmonics, std::size_t count,
                                                  std::int64_t cycles);

    bool releasing_ = false;
    std::uint64_t release_start_ = 0;
    std::vector<song::WavePoint> pitch_points_;
    std::vector<song::WavePoint> volume_points_;
    song::sound::Sound sound_;
    SharedWaveTables wave_tables_;
    WaveTable vibrato_table_;
    WaveTable tremolo_table_;
    std::uint64_t duration_frames_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t attack_frames_ = 0;
    std::uint64_t decay_frames_ = 0;
    std::uint64_t release_frames_ = 0;
    std::shared_ptr<std::atomic<bool>> release_requested_;
    std::uint64_t release_ramp_frames_ = 0;
    std::shared_ptr<common::AtomicF32> pitch_control_;
    std::shared_ptr<common::AtomicF32> gain_control_;
    std::uint64_t filter_env_frames_ = 0;
    std::uint32_t sample_rate_ = common::frame_rate;
    // The oscillator phase is phase_ + cycles_ periods of 2pi. The phase is brought back below
    // 2pi every `Kernel::block` frames so that its float spacing, and with it the pitch, stays the
    // same however long a note is held.
    float phase_ = 0;
    std::int64_t cycles_ = 0;
    std::uint32_t noise_state_ = 0x12345678u;
    float filter_state_ = 0;
    float filter_cutoff_ = 0;
    float filter_env_amount_ = 0;
    CurveFlags filter_env_curve_;
    bool sustained_ = false;

    std::vector<HarmonicPlan> harmonic_plan_;
    // Each table entry beside its successor (the last beside entry 0), the two floats in one
    // 64-bit word, so that an interpolating read is one load.
    std::vector<double> pair_tables_;
    Plan plan_;
};

}  // namespace synth
