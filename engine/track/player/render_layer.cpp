/*
 * Turns a layer of notes into interleaved stereo samples in two stages. Planning flattens the
 * layer, looks up each note's sound, loads sample files and measures lengths, so that errors in
 * the document surface before the buffer is allocated. Rendering then allocates once and mixes the
 * planned notes, followed by the sung phrases. The plan can also be read piecewise through its
 * accessors, which rebuild a note's voice or a phrase on request from the same data. Notes share
 * resolved sounds and tables through a cache the plan owns. Effects are a separate step over the
 * finished buffer.
 */
#include "engine/track/player/render_layer.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>
#include <utility>

#include "common/duration.hpp"
#include "common/frame_rate.hpp"
#include "engine/song/instrument.hpp"
#include "engine/song/waveform.hpp"
#include "engine/synth/variation.hpp"
#include "engine/synth/voice.hpp"
#include "engine/track/player/effects.hpp"
#include "engine/track/player/envelopes.hpp"
#include "engine/track/player/flatten.hpp"
#include "engine/track/player/layer_buffer.hpp"
#include "engine/track/player/phrases.hpp"
#include "engine/track/player/sampler.hpp"
#include "engine/track/player/stereo_mix.hpp"
#include "engine/track/player/voices.hpp"
#include "engine/track/speech/render_phrase.hpp"

namespace track::player {
namespace {

using song::note::Note;
using song::sound::Sound;

// Clamps instead of wrapping, so that an absurdly long note stays above the length limit and is
// rejected. A wrapped sum could come out small and pass: UINT64_MAX - 5 plus 10 would wrap to 4,
// here it gives UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// FNV-1a, 32 bits.
std::uint32_t name_hash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (const char c : name) {
        // The cast keeps bytes above 127 from being sign-extended, which would make the hash
        // depend on whether char is signed on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// The seed of a note's variation: the same sound, pitch and start always vary the same way.
std::uint32_t note_seed(const Note& note) {
    // The rotation keeps pitch and start from cancelling when their bits are equal. With
    // 0x40800000 in both, a plain XOR gives 0, while the rotated pitch 0x00004080 gives 0x40804080
    // before the name is mixed in.
    return std::rotl(std::bit_cast<std::uint32_t>(note.pitch), 16) ^
           std::bit_cast<std::uint32_t>(note.start) ^ name_hash(note.sound);
}

// A sound as one render uses it: resolved once per name, with its tables built on first use and
// shared by all its notes.
struct CachedSound {
    Sound sound;
    // Null until prepare_tables runs, then one immutable set handed to every voice of this sound.
    synth::SharedWaveTables tables;
    // A flag of its own, because empty vibrato and tremolo tables are a valid result and cannot
    // stand for "not built yet".
    bool lfo_ready = false;
    synth::WaveTable vibrato;
    synth::WaveTable tremolo;
};

// Owns what the notes of one layer share. It keeps a reference to the bank, which must outlive it.
class RenderCache {
public:
    explicit RenderCache(const SoundBank& bank) : bank_(bank) {}

    // The returned pointer stays valid while the cache lives: a std::map does not move its entries
    // when others are added, and nothing here erases one. NotePlan relies on this. A failed lookup
    // is not stored.
    std::expected<CachedSound*, PlayerError> sound(const std::string& name) {
        if (auto hit = sounds_.find(name); hit != sounds_.end()) return &hit->second;
        auto resolved = resolve_sound(bank_, name);
        if (!resolved) return std::unexpected(resolved.error());
        CachedSound entry;
        entry.sound = std::move(*resolved);
        return &sounds_.emplace(name, std::move(entry)).first->second;
    }

    // Does nothing for what is already built, so it can be called for each note. If the waves
    // resolve but the LFO tables fail, the waves stay and a later call tries only the LFO part
    // again.
    std::expected<void, PlayerError> prepare_tables(CachedSound& cached) {
        // Tests the pointer, not the number of tables: a sound of noise alone has no harmonics and
        // gets a non-null, empty set.
        if (!cached.tables) {
            auto tables = resolve_waves(bank_, cached.sound);
            if (!tables) return std::unexpected(tables.error());
            cached.tables = std::make_shared<const synth::WaveTables>(std::move(*tables));
        }
        if (!cached.lfo_ready) {
            auto lfo = voices::lfo_tables(bank_, cached.sound);
            if (!lfo) return std::unexpected(lfo.error());
            cached.vibrato = std::move(lfo->first);
            cached.tremolo = std::move(lfo->second);
            cached.lfo_ready = true;
        }
        return {};
    }

    std::expected<SampleData, PlayerError> sample(const std::filesystem::path& path) {
        return load_sample(samples_, bank_.sample_loader(), path);
    }

private:
    const SoundBank& bank_;
    std::map<std::string, CachedSound, std::less<>> sounds_;
    SampleCache samples_;
};

// Tells which fields of a NotePlan count: `held` for a Voice, `sample` and `rate` for a Sample.
enum class NoteKind { Voice, Sample };

// What one placed note will play, worked out before the buffer exists so that the buffer is
// allocated once at its final size.
struct NotePlan {
    // Needed because silent, cut and sung notes get no plan, so positions in the two lists differ.
    std::size_t note = 0;  // index into the placed notes
    NoteKind kind = NoteKind::Voice;
    // Points into the RenderCache of the same LayerPlan, not owned.
    CachedSound* sound = nullptr;
    synth::NoteVariation variation;
    // Frames from beat 0 of the song. `end` is never below `start`, which render_sample depends on
    // when it subtracts them.
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // first frame past what the note sounds
    common::Duration held{};
    SampleData sample;
    float rate = 1;
};

// Measures one note at a time without touching the output. It only borrows its inputs, and the
// list of notes must be complete before the first call because plans refer to notes by index.
struct Planner {
    const std::vector<PlacedNote>& notes;
    const song::Tempo& tempo;
    const std::optional<std::filesystem::path>& base_directory;
    RenderCache& cache;

    // The plan of note i; none for a note that sounds nothing.
    std::expected<std::optional<NotePlan>, PlayerError> plan(std::size_t i) {
        const PlacedNote& placed = notes[i];
        const Note& note = placed.note;
        // Looked up before anything else, so an unknown sound is an error even for a note that
        // would turn out silent.
        auto cached = cache.sound(note.sound);
        if (!cached) return std::unexpected(cached.error());
        CachedSound& entry = **cached;
        const Sound& sound = entry.sound;

        NotePlan plan;
        plan.note = i;
        plan.sound = &entry;
        plan.variation = synth::note_variation(note_seed(note), sound.detune, sound.vol_jitter);
        // Converts the absolute beat rather than adding up earlier durations, so rounding does not
        // build up from note to note.
        plan.start = common::seconds_to_frames(tempo.seconds_at(note.start));

        if (sound.is_sampler()) {
            const song::sound::SampleZone* zone = select_zone(sound.samples, note.pitch);
            auto data = cache.sample(resolve_path(base_directory, zone->path));
            if (!data) return std::unexpected(data.error());
            const song::Tuning& tuning = *placed.voicing.tuning;
            const float root = placed.voicing.root;
            // The speed is the note's frequency divided by that of pitch 0 under the same tuning
            // and root. Pitch 0 with no variation plays the file at 1; a note of twice that
            // frequency plays it at 2.
            const float rate = song::pitch_to_frequency_in(
                                   tuning, note.pitch + plan.variation.pitch_offset, root) /
                               song::pitch_to_frequency_in(tuning, 0.0f, root);
            const std::uint64_t frames = resampled_length((*data)->size(), rate);
            if (frames == 0) return std::nullopt;
            plan.kind = NoteKind::Sample;
            plan.sample = std::move(*data);
            plan.rate = rate;
            // The length comes from the resampled file, not from the note's duration.
            plan.end = saturating_add(plan.start, frames);
            return plan;
        }

        // Neither harmonics nor noise means silence. Returning before prepare_tables also means
        // that a silent sound's LFO waves are not looked up.
        if (sound.harmonics.empty() && sound.noise == 0.0f) return std::nullopt;
        if (auto ready = cache.prepare_tables(entry); !ready) return std::unexpected(ready.error());
        const float end_beat = note.start + note.duration();
        // The difference of two absolute times, so that tempo changes within the note would count.
        // At a steady 120 beats per minute, a note at beat 4 lasting 2 beats gives 3 s - 2 s = 1
        // s. With a release of 0.5 s it runs 44100 + 22050 = 66150 frames.
        const float held = tempo.seconds_at(end_beat) - tempo.seconds_at(note.start);
        plan.kind = NoteKind::Voice;
        plan.held = common::from_seconds(static_cast<double>(held));
        // The frames the voice runs: its held part and the sound's release.
        plan.end = saturating_add(plan.start,
                                  saturating_add(common::duration_to_frames(plan.held),
                                                 common::seconds_to_frames(sound.release.time)));
        return plan;
    }
};

// The voice of a planned note, at its first frame.
synth::Voice make_voice(const NotePlan& plan, const PlacedNote& placed) {
    const Note& note = placed.note;
    const CachedSound& cached = *plan.sound;
    // A copy, because the note's own arpeggio may replace the sound's, and the cached sound is
    // shared with other notes.
    Sound sound = cached.sound;
    if (!note.arpeggio.empty()) {
        sound.arpeggio = note.arpeggio;
        sound.arpeggio_rate = note.arpeggio_rate;
    }
    std::vector<song::WavePoint> pitch_points = frequency_envelope(
        note, *placed.voicing.tuning, placed.voicing.root, plan.variation.pitch_offset);
    std::vector<song::WavePoint> volume_points = volume_envelope(note, plan.variation.gain);
    // Must be read before pitch_points is moved into the voice below. It also requires the
    // envelope to have at least one point.
    const float frequency = pitch_points.front().y;
    // Every change of a voice re-plans it; the tables, the costly part, come last.
    synth::Voice voice = synth::Voice(std::move(sound), frequency, plan.held)
                             .with_envelopes(std::move(pitch_points), std::move(volume_points));
    if (!cached.vibrato.empty() || !cached.tremolo.empty())
        voice = std::move(voice).with_lfo_tables(cached.vibrato, cached.tremolo);
    return std::move(voice).with_tables(cached.tables);
}

// `end` is the planned end, already cut to the loop, so a release tail running past the loop is
// not mixed.
void render_voice(std::vector<float>& buffer, const NotePlan& plan, const PlacedNote& placed,
                  voices::PanGains pan, std::uint64_t end) {
    synth::Voice voice = make_voice(plan, placed);
    voices::mix_mono_into_stereo(buffer, voice, plan.start, pan.left, pan.right, end);
}

// Requires `end` to be at least plan.start, since the unsigned difference would otherwise wrap to
// a huge length. Planning ensures it by dropping notes that start at or after the loop's end. A
// note from 44100 cut at 66150 makes at most 22050 frames.
void render_sample(std::vector<float>& buffer, const NotePlan& plan, const PlacedNote& placed,
                   voices::PanGains pan, std::uint64_t end) {
    // Only what sounds before the end (a loop's) is made.
    const std::vector<float> played = resample_with_volume(
        *plan.sample, plan.rate, volume_envelope(placed.note, plan.variation.gain),
        plan.sound->sound.volume, end - plan.start);
    voices::mix_mono_into_stereo(buffer, std::span<const float>(played), plan.start, pan.left,
                                 pan.right, end);
}

}  // namespace

// The bank is asked first, so a document can replace a built-in instrument by reusing its name.
std::expected<Sound, PlayerError> resolve_sound(const SoundBank& bank, std::string_view name) {
    if (const Sound* sound = bank.sound(name)) return *sound;
    if (std::optional<Sound> builtin = song::default_instrument(name)) return std::move(*builtin);
    return std::unexpected(PlayerError::UnknownSound{std::string(name)});
}

// Both sources are sampled at synth::table_size, so the tables have one common length whichever
// source they come from.
std::expected<synth::WaveTable, PlayerError> resolve_table(const SoundBank& bank,
                                                           std::string_view name) {
    if (const std::vector<song::WavePoint>* wave = bank.wave(name))
        return song::sample_wave(*wave, synth::table_size);
    if (std::optional<std::vector<float>> table = song::standard_waveform(name, synth::table_size))
        return std::move(*table);
    return std::unexpected(PlayerError::UnknownWave{std::string(name)});
}

// Table i belongs to harmonic i, so each pass must add exactly one table or fail.
std::expected<synth::WaveTables, PlayerError> resolve_waves(const SoundBank& bank,
                                                            const Sound& sound) {
    synth::WaveTables tables;
    tables.reserve(sound.harmonics.size());
    for (const song::sound::Harmonic& harmonic : sound.harmonics) {
        // A positive duty takes precedence over the wave name, which is then not looked up: an
        // unknown name there is no error.
        if (harmonic.duty > 0.0f) {
            tables.push_back(synth::pulse_table(harmonic.duty, synth::table_size));
            continue;
        }
        auto table = resolve_table(bank, harmonic.wave);
        if (!table) return std::unexpected(table.error());
        tables.push_back(std::move(*table));
    }
    return tables;
}

// Kept on the heap behind a unique_ptr, so moving a LayerPlan moves only the pointer and leaves
// the addresses inside `plans` valid.
struct LayerPlan::Parts {
    explicit Parts(const SoundBank& bank) : cache(bank) {}

    voices::PanGains pan;
    std::vector<PlacedNote> notes;
    // The plans point into the cache: the parts stay where they are while the plan moves.
    RenderCache cache;
    std::vector<NotePlan> plans;
    // Phrases to sing, mixed after every other note up to the loop's end.
    std::vector<PlannedPhrase> phrases;
    // Empty for a layer that does not loop.
    std::optional<std::uint64_t> loop_frames;
    std::uint64_t frames = 0;
};

LayerPlan::LayerPlan(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// The moves and the destructor are defaulted here, where Parts is complete, as unique_ptr needs to
// delete it. A moved-from plan holds no parts, so its accessors must not be called.
LayerPlan::LayerPlan(LayerPlan&&) noexcept = default;
LayerPlan& LayerPlan::operator=(LayerPlan&&) noexcept = default;
LayerPlan::~LayerPlan() = default;

std::uint64_t LayerPlan::frames() const {
    return parts_->frames;
}

std::expected<LayerPlan, PlayerError> plan_layer(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo) {
    auto parts = std::make_unique<LayerPlan::Parts>(bank);
    parts->pan = voices::pan_gains(layer.pan);

    std::optional<std::uint64_t> loop_frames;
    if (layer.loop_length) {
        loop_frames = common::seconds_to_frames(tempo.seconds_at(*layer.loop_length));
        // Checked before any note is planned. A loop of exactly the limit is still accepted.
        if (*loop_frames > max_layer_frames)
            return std::unexpected(PlayerError::TooLong{layer_subject(layer.name)});
    }

    // A layer without a tuning and one whose tuning the bank lacks both get the default tuning;
    // neither fails.
    const song::Tuning* named = layer.tuning ? bank.tuning(*layer.tuning) : nullptr;
    const song::Tuning& tuning = named != nullptr ? *named : default_tuning();

    std::vector<PlacedNote>& notes = parts->notes;
    std::vector<std::string> path;
    if (auto flat =
            flatten_into(layer, 0.0f, 0.0f, std::nullopt, tuning, layer.root, path, bank, notes);
        !flat)
        return std::unexpected(flat.error());

    // Every note is resolved and measured first: lookups fail before anything is allocated, and
    // the buffer gets its final size at once.
    Planner planner{notes, tempo, base_directory, parts->cache};
    std::vector<NotePlan>& plans = parts->plans;
    plans.reserve(notes.size());
    std::vector<PlacedNote> voice_notes;
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Notes of voice sounds are sung together as phrases after the others.
        if (const Sound* own = bank.sound(notes[i].note.sound); own != nullptr && own->is_voice()) {
            // Only the bank's own voice sounds come here; a name found just among the built-in
            // instruments goes to the planner. These notes get no NotePlan and so do not count in
            // note_count.
            voice_notes.push_back(notes[i]);
            continue;
        }
        auto plan = planner.plan(i);
        if (!plan) return std::unexpected(plan.error());
        // Silent notes are dropped before the length checks, so one placed beyond the limit does
        // not fail the layer.
        if (!*plan) continue;
        NotePlan& note = **plan;
        // With a loop of 88200 frames, a note from 80000 to 100000 ends at 88200 and one starting
        // at 88200 is dropped. The limit needs no check in this branch, because the loop was
        // already checked against it. The note has been planned by now, so a bad sound or file
        // fails even if the loop would drop the note.
        if (loop_frames) {
            // The loop cuts what sounds past its end.
            if (note.start >= *loop_frames) continue;
            note.end = std::min(note.end, *loop_frames);
        } else if (note.end > max_layer_frames) {
            return std::unexpected(PlayerError::TooLong{layer_subject(layer.name)});
        }
        frames = std::max(frames, note.end);
        plans.push_back(std::move(note));
    }
    std::vector<PlannedPhrase>& phrases = parts->phrases;
    if (!voice_notes.empty()) {
        // Checked and measured now, sung when rendered.
        auto prepared = prepare_voice_notes(std::move(voice_notes), bank, tempo, loop_frames);
        if (!prepared) return std::unexpected(prepared.error());
        phrases = std::move(*prepared);
        for (const PlannedPhrase& phrase : phrases) {
            // Not cut to the loop here: phrase_span and the mixing apply the cut later.
            const std::uint64_t end = saturating_add(phrase.start, phrase.phrase.length);
            if (!loop_frames && end > max_layer_frames)
                return std::unexpected(PlayerError::TooLong{layer_subject(layer.name)});
            frames = std::max(frames, end);
        }
    }

    parts->loop_frames = loop_frames;
    // A looping layer is exactly one loop long, even when its notes stop sooner or there are none.
    // Otherwise the latest end decides: notes ending at 40000 and 66150 give 66150 frames.
    parts->frames = loop_frames ? *loop_frames : frames;
    return LayerPlan(std::move(parts));
}

// Leaves the plan unchanged, so it can be rendered again. The plans are mixed in list order and
// then the phrases; a stream that is to give the same sums has to add them in that order, as
// floating-point addition depends on it.
std::vector<float> render_planned(const LayerPlan& plan) {
    const LayerPlan::Parts& parts = *plan.parts_;
    std::vector<float> buffer =
        zeroed_samples(static_cast<std::size_t>(stereo_samples(parts.frames)));
    for (const NotePlan& note : parts.plans) {
        const PlacedNote& placed = parts.notes[note.note];
        if (note.kind == NoteKind::Voice)
            render_voice(buffer, note, placed, parts.pan, note.end);
        else
            render_sample(buffer, note, placed, parts.pan, note.end);
    }
    // Phrases are mixed after every other note, up to the loop's end.
    for (const PlannedPhrase& phrase : parts.phrases) {
        const std::vector<float> samples = speech::sing_phrase(phrase.phrase);
        voices::mix_mono_into_stereo(buffer, std::span<const float>(samples), phrase.start,
                                     parts.pan.left, parts.pan.right, parts.loop_frames);
    }
    return buffer;
}

voices::PanGains LayerPlan::pan() const {
    return parts_->pan;
}

std::optional<std::uint64_t> LayerPlan::loop_frames() const {
    return parts_->loop_frames;
}

// Counts plans, not placed notes. The index taken by the note_ methods is a position in this list
// and must be below the count.
std::size_t LayerPlan::note_count() const {
    return parts_->plans.size();
}

LayerPlan::Span LayerPlan::note_span(std::size_t i) const {
    const NotePlan& note = parts_->plans[i];
    return {note.start, note.end};
}

bool LayerPlan::note_is_voice(std::size_t i) const {
    return parts_->plans[i].kind == NoteKind::Voice;
}

// Builds a fresh voice on each call, so every stream can advance its own without disturbing
// another.
synth::Voice LayerPlan::note_voice(std::size_t i) const {
    const NotePlan& note = parts_->plans[i];
    return make_voice(note, parts_->notes[note.note]);
}

// The same ingredients render_sample uses, but without the loop's cut: the reader has to stop at
// note_span's end.
ResampledNote LayerPlan::note_samples(std::size_t i) const {
    const NotePlan& note = parts_->plans[i];
    return {note.sample, note.rate,
            volume_envelope(parts_->notes[note.note].note, note.variation.gain),
            note.sound->sound.volume};
}

std::size_t LayerPlan::phrase_count() const {
    return parts_->phrases.size();
}

LayerPlan::Span LayerPlan::phrase_span(std::size_t k) const {
    const PlannedPhrase& phrase = parts_->phrases[k];
    std::uint64_t end = saturating_add(phrase.start, phrase.phrase.length);
    // A phrase may start past the loop's end, and the cut alone would then put its end before its
    // start. The max below makes the span empty instead: with a loop of 88200, a phrase at 90000
    // of length 1000 gives 90000 to 90000.
    if (parts_->loop_frames) end = std::min(end, *parts_->loop_frames);
    return {phrase.start, std::max(end, phrase.start)};
}

// Sings the whole phrase anew on each call, also the part past the loop's end, and keeps nothing,
// so a caller that needs it twice should hold on to the result.
std::vector<float> LayerPlan::sing_phrase(std::size_t k) const {
    return speech::sing_phrase(parts_->phrases[k].phrase);
}

void ResampledNote::render(std::uint64_t first, std::span<float> out) const {
    // `samples` must be set, as it is dereferenced here.
    resample_range(*samples, rate, volume_points, gain, first, out);
}

std::expected<std::vector<float>, PlayerError> render_layer(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo) {
    auto plan = plan_layer(layer, bank, base_directory, tempo);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return render_planned(*plan);
}

// Gives one effect for each input effect, in the same order, since the order of a chain affects
// its sound. The first unknown reverb fails the whole list.
std::expected<std::vector<song::note::Effect>, PlayerError> prepare_layer_effects(
    const std::vector<song::note::Effect>& effects, const SoundBank& bank,
    const song::Tempo& tempo) {
    namespace fx = song::note::effect;
    std::vector<song::note::Effect> prepared;
    prepared.reserve(effects.size());
    for (const song::note::Effect& effect : effects) {
        if (const auto* sync = std::get_if<fx::DelaySync>(&effect)) {
            // At a steady 120 beats per minute, a delay of 0.75 beats becomes an echo of 0.375 s.
            prepared.push_back(fx::Echo{tempo.seconds_at(sync->beats), sync->feedback, sync->mix});
        } else if (const auto* named = std::get_if<fx::PresetReverb>(&effect)) {
            const multisong::ReverbPreset* preset = bank.reverb_preset(named->name);
            if (preset == nullptr) return std::unexpected(PlayerError::UnknownReverb{named->name});
            prepared.push_back(
                fx::Reverb{preset->room_size, preset->decay, preset->mix, preset->predelay});
        } else {
            prepared.push_back(effect);
        }
    }
    return prepared;
}

std::expected<void, PlayerError> apply_layer_effects(std::vector<float>& buffer,
                                                     const song::note::Layer& layer,
                                                     const SoundBank& bank,
                                                     const song::Tempo& tempo,
                                                     const Params& params) {
    // Prepared completely before the buffer is touched, so on an error the buffer is left as it
    // was.
    auto effects = prepare_layer_effects(layer.effects, bank, tempo);
    if (!effects) return std::unexpected(effects.error());
    effects::apply_effects(buffer, *effects, common::frame_rate, params);
    return {};
}

std::expected<std::vector<float>, PlayerError> render_layer_buffer(
    const song::note::Layer& layer, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base_directory, const song::Tempo& tempo,
    const Params& params) {
    auto buffer = render_layer(layer, bank, base_directory, tempo);
    if (!buffer) return buffer;
    // An unknown reverb shows up only here, after the layer has been rendered, because plan_layer
    // does not look at the effects.
    if (auto applied = apply_layer_effects(*buffer, layer, bank, tempo, params); !applied)
        return std::unexpected(applied.error());
    return buffer;
}

}  // namespace track::player
