#include "engine/track/player/song_mixer.hpp"

#include <new>
#include <utility>

#include "common/frame_rate.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/playback.hpp"
#include "engine/track/player/song_timing.hpp"

namespace track::player {

std::expected<RenderedSong, PlayerError> render_song(
    const SongProgram& program, const std::string& name, const multisong::JumpTempo& change,
    const song::Tempo& leaving, const Params& live_params,
    const std::optional<std::filesystem::path>& base_directory,
    const engine::system::SampleLoader& samples, bool honour_mute_solo) {
    const auto& sections = program.document.sections;
    const multisong::Song* song = multisong::resolve_song(sections, name);
    if (song == nullptr) return std::unexpected(PlayerError::UnknownSong{name});
    try {
        auto layers = resolve_song_layers(sections, name);
        if (!layers) return std::unexpected(std::move(layers.error()));
        layers->tempo =
            song_tempo(entry_bpm(change, song->tempo, leaving), song->end_ratio, layers->length);
        const Params params = effective_params(layers->params, live_params);
        const DocumentBank bank(sections, samples);
        auto rendered = render_layers_threaded(name, layers->layers, bank, base_directory,
                                               layers->tempo, params, honour_mute_solo);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        return RenderedSong{std::move(*layers), std::move(*rendered)};
    } catch (const std::bad_alloc&) {
        // What was allocated is released by now.
        return std::unexpected(PlayerError::OutOfMemory{"song '" + name + "'"});
    }
}

std::optional<mixer::LoopJump> self_loop(const std::string& name, const multisong::Song& song,
                                         const song::Tempo& tempo, float length) {
    if (song.jumps.size() != 1) return std::nullopt;
    const multisong::Jump& jump = song.jumps.front();
    // A transition must be heard at every pass, which only the player's own hand-over does.
    if (jump.condition || jump.via || !std::holds_alternative<std::monostate>(jump.tempo) ||
        jump.target != name || !(jump.skip < length))
        return std::nullopt;
    return mixer::LoopJump{
        .target = common::seconds_to_frames(tempo.seconds_at(jump.skip > 0.0f ? jump.skip : 0.0f)),
        .trigger = song_end_frame(tempo, length),
    };
}

SongMixer build_song_mixer(const SongProgram& program, const std::string& name,
                           const multisong::Song& song, RenderedSong rendered, float start_beat,
                           const Params& live_params, float master_volume,
                           const common::RetireSender& retire) {
    const SongLayers& layers = rendered.song;
    const std::uint64_t start_frame =
        common::seconds_to_frames(layers.tempo.seconds_at(start_beat));
    MixerSetup setup = build_mixer_from(layers.layers, layers.params, std::move(rendered.rendered),
                                        layers.tempo, start_frame, live_params);

    SongState state;
    state.name = name;
    state.shared = mixer::SharedMix::create(setup.volumes, master_volume);
    auto [stinger_sender, stinger_receiver] = common::mpsc_channel<mixer::PendingStinger>();
    auto [follower_sender, follower_receiver] = common::mpsc_channel<mixer::MasterMix>();
    state.layer_slots = std::move(setup.slots);
    state.volume_bindings.reserve(layers.layers.size());
    for (const song::note::Layer& layer : layers.layers)
        state.volume_bindings.push_back(layer.volume_binding);
    if (const multisong::SubtitleTrack* subtitles =
            multisong::resolve_subtitles(program.document.sections, name))
        state.subtitles = *subtitles;
    state.tempo_binding = song.tempo_binding;
    state.song_params = layers.params;
    state.tempo = layers.tempo;
    state.beats_per_bar = static_cast<float>(song.beats_per_bar > 1 ? song.beats_per_bar : 1);
    state.jump_at_count = song.jump_ats.size();
    state.start_frame = start_frame;

    const std::optional<mixer::LoopJump> loop = self_loop(name, song, layers.tempo, layers.length);
    std::optional<std::uint64_t> handoff;
    if (!loop) {
        handoff = song_end_frame(layers.tempo, layers.length);
        state.end_frame = handoff;
        // Silence after the content instead of the end of the stream, until the next song's
        // mixer takes over (or the player says that none will).
        state.shared->set_expects_follower(true);
    }
    mixer::MasterMix mix(std::move(setup.layers), state.shared, start_frame, loop, handoff,
                         std::move(stinger_receiver), std::move(follower_receiver));
    mix.set_retire_sender(retire);
    state.stinger_sender = std::move(stinger_sender);
    state.follower_sender = std::move(follower_sender);
    return SongMixer{std::move(mix), std::move(state)};
}

}  // namespace track::player
