/*
 * Builds playable sources for single sounds: synthesised voices, held or of fixed length, and
 * buffers holding a resampled sample or a plain tone. Names are resolved in the bank first, and
 * the first failure is returned before any source is made. Both voice builders attach the wave
 * tables and the LFO tables in the same way. The varied forms only draw a seed from a shared
 * counter and call their seeded counterparts.
 */
#include "engine/track/player/voices.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/frame_rate.hpp"
#include "engine/song/note.hpp"
#include "engine/synth/variation.hpp"
#include "engine/track/player/envelopes.hpp"
#include "engine/track/player/flatten.hpp"
#include "engine/track/player/render_layer.hpp"
#include "engine/track/player/sampler.hpp"

namespace track::player::voices {
namespace {

constexpr float reference_pitch = 440.0f;

// Shared by every varied one-shot, whichever thread asks. Relaxed order is enough because the
// seeds only need to differ, not to order other memory; the count wraps to 0 after 2^32 draws.
std::atomic<std::uint32_t> variation_counter{0};

std::uint32_t next_seed() {
    return variation_counter.fetch_add(1, std::memory_order_relaxed);
}

float equal_tempered(float pitch) {
    return song::pitch_to_frequency_in(default_tuning(), pitch, reference_pitch);
}

song::note::Note note_at(float pitch) {
    song::note::Note note;
    note.pitch = pitch;
    return note;
}

}  // namespace

std::size_t BufferSource::fill(std::span<float> out) {
    // fill and try_seek both keep cursor_ within the sample count, so the subtraction cannot wrap.
    // At the end count is 0, which tells the caller the source is over.
    const std::size_t count = std::min(out.size(), samples_.size() - cursor_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(cursor_), count, out.begin());
    cursor_ += count;
    return count;
}

// The length of the whole buffer, wherever the cursor stands.
std::optional<common::Duration> BufferSource::total_duration() const {
    return common::frames_to_duration(samples_.size());
}

std::expected<void, common::TextError> BufferSource::try_seek(common::Duration position) {
    const std::uint64_t frame = common::duration_to_frames(position);
    // Seeking past the end is not an error: the cursor stops at the end and the next fill returns
    // 0.
    cursor_ = static_cast<std::size_t>(std::min<std::uint64_t>(frame, samples_.size()));
    return {};
}

// The pair is vibrato first, tremolo second, the order in which the voice builders hand them to
// with_lfo_tables.
std::expected<std::pair<synth::WaveTable, synth::WaveTable>, PlayerError> lfo_tables(
    const SoundBank& bank, const song::sound::Sound& sound) {
    auto table_of =
        [&](const song::sound::Modulation& lfo) -> std::expected<synth::WaveTable, PlayerError> {
        // A depth of zero, below zero or NaN yields an empty table without looking the wave up, so
        // an unknown wave name in an unused LFO does not fail the sound.
        if (!(lfo.depth > 0.0f)) return synth::WaveTable{};
        return resolve_table(bank, lfo.wave.empty() ? std::string_view("sine") : lfo.wave);
    };
    auto vibrato = table_of(sound.vibrato);
    if (!vibrato) return std::unexpected(vibrato.error());
    auto tremolo = table_of(sound.tremolo);
    if (!tremolo) return std::unexpected(tremolo.error());
    return std::pair{std::move(*vibrato), std::move(*tremolo)};
}

std::expected<synth::Voice, PlayerError> voice(const SoundBank& bank,
                                               const song::sound::Sound& sound, float frequency,
                                               common::Duration duration) {
    auto tables = resolve_waves(bank, sound);
    if (!tables) return std::unexpected(tables.error());
    auto lfo = lfo_tables(bank, sound);
    if (!lfo) return std::unexpected(lfo.error());
    return synth::Voice(sound, frequency, duration)
        .with_tables(std::move(*tables))
        .with_lfo_tables(std::move(lfo->first), std::move(lfo->second));
}

std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> voice_sustained(
    const SoundBank& bank, const song::sound::Sound& sound, float frequency) {
    auto tables = resolve_waves(bank, sound);
    if (!tables) return std::unexpected(tables.error());
    auto lfo = lfo_tables(bank, sound);
    if (!lfo) return std::unexpected(lfo.error());
    // The handle is made along with the voice, before the tables go on, and is returned beside it
    // because the voice is moved through the calls that attach them.
    auto [held, handle] = synth::Voice::sustained(sound, frequency);
    return std::pair{std::move(held)
                         .with_tables(std::move(*tables))
                         .with_lfo_tables(std::move(lfo->first), std::move(lfo->second)),
                     std::move(handle)};
}

// Unlike the one-shots, this draws no variation: the pitch goes straight to a frequency in the
// default tuning.
std::expected<std::pair<synth::Voice, synth::VoiceHandle>, PlayerError> sound_sustained(
    const SoundBank& bank, std::string_view name, float pitch) {
    auto sound = resolve_sound(bank, name);
    if (!sound) return std::unexpected(sound.error());
    return voice_sustained(bank, *sound, equal_tempered(pitch));
}

std::expected<synth::Voice, PlayerError> sound_oneshot(const SoundBank& bank, std::string_view name,
                                                       float pitch, common::Duration duration,
                                                       std::uint32_t seed) {
    auto sound = resolve_sound(bank, name);
    if (!sound) return std::unexpected(sound.error());
    // With neither harmonics nor noise there is nothing to synthesise, so a sound made only of
    // samples is reported as unknown here; sample_oneshot plays those.
    if (sound->harmonics.empty() && sound->noise == 0.0f)
        return std::unexpected(PlayerError::UnknownSound{std::string(name)});
    const synth::NoteVariation variation =
        synth::note_variation(seed, sound->detune, sound->vol_jitter);
    const song::note::Note note = note_at(pitch);
    // The variation is split in two: its pitch offset goes into the frequency points here, its
    // gain into the volume points below.
    std::vector<song::WavePoint> pitch_points =
        frequency_envelope(note, default_tuning(), reference_pitch, variation.pitch_offset);
    std::vector<song::WavePoint> volume_points = volume_envelope(note, variation.gain);
    // The first frequency point, already detuned, is the voice's base frequency. It must be read
    // before the points are moved into the envelopes, and the list must not be empty.
    auto built = voice(bank, *sound, pitch_points.front().y, duration);
    if (!built) return built;
    return std::move(*built).with_envelopes(std::move(pitch_points), std::move(volume_points));
}

std::expected<synth::Voice, PlayerError> sound_oneshot_varied(const SoundBank& bank,
                                                              std::string_view name, float pitch,
                                                              common::Duration duration) {
    return sound_oneshot(bank, name, pitch, duration, next_seed());
}

std::expected<BufferSource, PlayerError> sample_oneshot(
    const SoundBank& bank, std::string_view name, float pitch,
    const std::optional<std::filesystem::path>& base_directory, std::uint32_t seed) {
    auto sound = resolve_sound(bank, name);
    if (!sound) return std::unexpected(sound.error());
    // The requested pitch picks the zone, before any detune, so a variation never switches to
    // another file.
    const song::sound::SampleZone* zone = select_zone(sound->samples, pitch);
    if (zone == nullptr) return std::unexpected(PlayerError::UnknownSound{std::string(name)});
    // The cache lasts for this call only, so nothing loaded is kept for the next one.
    SampleCache cache;
    auto samples =
        load_sample(cache, bank.sample_loader(), resolve_path(base_directory, zone->path));
    if (!samples) return std::unexpected(samples.error());
    const synth::NoteVariation variation =
        synth::note_variation(seed, sound->detune, sound->vol_jitter);
    // The zone supplies only the file; the playback rate comes from the pitch and the detune.
    const float rate = default_tuning().ratio(pitch + variation.pitch_offset);
    // The length is worked out before resampling, so an overlong result is refused without being
    // allocated.
    if (resampled_length((*samples)->size(), rate) > max_layer_frames)
        return std::unexpected(PlayerError::TooLong{fmt::format("the sample of sound '{}'", name)});
    // A single point at time 0 carries the varied gain for the whole sample.
    const std::vector<song::WavePoint> gain{{0.0f, variation.gain, false, false}};
    return BufferSource(resample_with_volume(**samples, rate, gain, 1.0f));
}

std::expected<BufferSource, PlayerError> sample_oneshot_varied(
    const SoundBank& bank, std::string_view name, float pitch,
    const std::optional<std::filesystem::path>& base_directory) {
    return sample_oneshot(bank, name, pitch, base_directory, next_seed());
}

std::expected<BufferSource, PlayerError> wave_oscillator(const SoundBank& bank,
                                                         std::string_view wave, float frequency,
                                                         float duration) {
    auto table = resolve_table(bank, wave);
    if (!table) return std::unexpected(table.error());
    const std::uint64_t n = common::seconds_to_frames(duration);
    // Checked before the buffer is allocated, which bounds both its size and the cast below.
    if (n > max_layer_frames)
        return std::unexpected(PlayerError::TooLong{fmt::format("a tone of wave '{}'", wave)});
    std::vector<float> out(static_cast<std::size_t>(n));
    // An empty table gives silence of the full length, not an error.
    if (table->empty()) return BufferSource(std::move(out));
    // Half the length caps the fade so the two ramps cannot overlap: 1000 frames fade over 220,
    // 100 frames over 50, and a single frame gets none.
    const std::uint64_t fade = std::min<std::uint64_t>(n / 2, 220);
    const float step = frequency / common::frame_rate_f;
    float phase = 0.0f;
    for (std::size_t j = 0; j < out.size(); ++j) {
        float value = synth::table_sample(*table, phase * synth::two_pi);
        if (fade > 0) {
            const auto r = static_cast<float>(fade);
            const float in = static_cast<float>(j) / r;
            const float out_gain = static_cast<float>(n - j) / r;
            // The smaller ramp wins, and 1 caps the middle. For 1000 frames, frame 0 is silent,
            // frame 110 has gain 0.5 and frame 999 has 1/220, so the tone starts and stops without
            // a click.
            value *= std::min({in, out_gain, 1.0f});
        }
        out[j] = value;
        phase += step;
        // Phase counts cycles, and dropping the whole ones keeps it small, so a long tone does not
        // lose float precision. Truncation also works for a negative frequency.
        phase -= std::trunc(phase);
    }
    return BufferSource(std::move(out));
}

}  // namespace track::player::voices
