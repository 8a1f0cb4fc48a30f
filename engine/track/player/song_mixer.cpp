/*
 * Takes a song from its name to a mixer that can play it, in two steps. The first resolves the
 * layers, fixes the entry tempo and either plans a stream per layer or renders whole buffers. The
 * second consumes that result: it gives each sounding layer a slot, connects feeds and producers,
 * and splits the channels so that the mixer keeps the receivers and the song state the senders. A
 * song either loops inside its mixer or has an end frame where a follower takes over.
 */
#include "engine/track/player/song_mixer.hpp"

#include <new>
#include <utility>

#include "common/frame_rate.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/feed_pool.hpp"
#include "engine/track/player/feed_producer.hpp"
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
        // Set before rendering, because both paths below take the tempo from the layers, and
        // build_song_mixer later uses the same one to turn beats into frames.
        layers->tempo =
            song_tempo(entry_bpm(change, song->tempo, leaving), song->end_ratio, layers->length);
        // The overlay serves the rendering only. The layers keep the song's own parameters, which
        // volume bindings are given separately from the live ones.
        const Params params = effective_params(layers->params, live_params);
        const DocumentBank bank(sections, samples);
        if (!stream_settings().whole_buffers) {
            auto streams = plan_layers_threaded(name, layers->layers, bank, base_directory,
                                                layers->tempo, params, honour_mute_solo);
            if (!streams) return std::unexpected(std::move(streams.error()));
            return RenderedSong{std::move(*layers), true, std::move(*streams), {}};
        }
        auto rendered = render_layers_threaded(name, layers->layers, bank, base_directory,
                                               layers->tempo, params, honour_mute_solo);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        return RenderedSong{std::move(*layers), false, {}, std::move(*rendered)};
    } catch (const std::bad_alloc&) {
        // What was allocated is released by now.
        return std::unexpected(PlayerError::OutOfMemory{"song '" + name + "'"});
    }
}

std::optional<mixer::LoopJump> self_loop(const std::string& name, const multisong::Song& song,
                                         const song::Tempo& tempo, float length) {
    // With several jumps the choice is made at the end of each pass, so the mixer cannot loop by
    // itself.
    if (song.jumps.size() != 1) return std::nullopt;
    const multisong::Jump& jump = song.jumps.front();
    // A transition must be heard at every pass, which only the player's own hand-over does.
    if (jump.condition || jump.via || !std::holds_alternative<std::monostate>(jump.tempo) ||
        jump.target != name || !(jump.skip < length))
        return std::nullopt;
    // A negative skip enters at beat 0. In a steady 120 BPM, a skip of 4 beats puts the target at
    // 2 seconds.
    return mixer::LoopJump{
        .target = common::seconds_to_frames(tempo.seconds_at(jump.skip > 0.0f ? jump.skip : 0.0f)),
        .trigger = song_end_frame(tempo, length),
    };
}

namespace {

// Fed slots over the streams (consumed), entered at `start_frame`, with the producers that fill
// them; otherwise as `build_mixer_from`. A mixer loop whose target does not lie before its
// trigger re-reads one frame forever: such a song's layers are rendered whole instead.
MixerSetup build_fed_mixer(std::span<const song::note::Layer> layers, const Params& song_params,
                           LayerStreams& streams, const song::Tempo& tempo,
                           std::uint64_t start_frame, const Params& live_params,
                           const std::optional<mixer::LoopJump>& loop,
                           std::vector<std::unique_ptr<FeedProducer>>& producers,
                           std::vector<std::shared_ptr<mixer::LayerFeed>>& feeds) {
    // self_loop compares beats, so the order of the two frames is checked here.
    const bool whole = loop && loop->target >= loop->trigger;
    const std::size_t block_frames = stream_settings().block_frames;
    MixerSetup setup;
    // One entry per song layer, left empty for a layer that makes no sound.
    setup.slots.resize(layers.size());
    for (std::size_t i = 0; i < layers.size() && i < streams.size(); ++i) {
        std::optional<LayerStream>& stream = streams[i];
        // Skipped layers take no place in the mixer: if the second of three has no stream, the
        // slots are 0, none and 1.
        if (!stream || stream->frames() == 0) continue;
        const song::note::Layer& layer = layers[i];
        const bool looping = layer.loop_length.has_value();
        const std::uint64_t loop_start =
            looping ? common::seconds_to_frames(tempo.seconds_at(std::max(layer.loop_skip, 0.0f)))
                    : 0;
        // Read now, since the stream may be moved into its producer below.
        const std::uint64_t frames = stream->frames();
        // The index the layer is about to get. Each path below must append exactly one layer, and
        // one volume must follow, or slots and volumes would no longer match.
        setup.slots[i] = setup.layers.size();
        if (whole) {
            // Two floats for each frame.
            std::vector<float> buffer(static_cast<std::size_t>(2 * frames));
            stream->render(buffer);
            setup.layers.emplace_back(std::move(buffer), looping, loop_start, start_frame);
        } else {
            // One feed joins three holders: the producer that fills it, the mixer layer that reads
            // it, and the song state that waits on it.
            auto feed = std::make_shared<mixer::LayerFeed>(start_frame);
            // The producer gets the same length and loop points as the layer and the mixer, since
            // it has to render ahead in the order in which they read.
            producers.push_back(std::make_unique<FeedProducer>(
                feed, std::move(*stream), FeedReading{frames, looping, loop_start, loop},
                block_frames));
            feeds.push_back(feed);
            setup.layers.emplace_back(reading_handle(feed), frames, looping, loop_start,
                                      start_frame);
        }
        // Moving from the stream leaves the optional engaged, so it is emptied explicitly.
        stream.reset();
        // Only the starting volume: a bound layer is evaluated again at each update of the song
        // player.
        setup.volumes.push_back(layer.volume_binding ? eval_volume_binding(*layer.volume_binding,
                                                                           live_params, song_params)
                                                     : layer.volume);
    }
    return setup;
}

}  // namespace

SongMixer build_song_mixer(const SongProgram& program, const std::string& name,
                           const multisong::Song& song, RenderedSong rendered, float start_beat,
                           const Params& live_params, float master_volume,
                           const common::RetireSender& retire) {
    // Stays valid below, because only the streams and buffers are moved out of `rendered`, not its
    // song.
    const SongLayers& layers = rendered.song;
    const std::uint64_t start_frame =
        common::seconds_to_frames(layers.tempo.seconds_at(start_beat));
    const std::optional<mixer::LoopJump> loop = self_loop(name, song, layers.tempo, layers.length);
    SongState state;
    std::vector<std::unique_ptr<FeedProducer>> producers;
    MixerSetup setup =
        rendered.streamed
            ? build_fed_mixer(layers.layers, layers.params, rendered.streams, layers.tempo,
                              start_frame, live_params, loop, producers, state.feeds)
            : build_mixer_from(layers.layers, layers.params, std::move(rendered.rendered),
                               layers.tempo, start_frame, live_params);

    state.name = name;
    state.shared = mixer::SharedMix::create(setup.volumes, master_volume);
    auto [stinger_sender, stinger_receiver] = common::mpsc_channel<mixer::PendingStinger>();
    auto [follower_sender, follower_receiver] = common::mpsc_channel<mixer::MasterMix>();
    state.layer_slots = std::move(setup.slots);
    state.volume_bindings.reserve(layers.layers.size());
    // Kept per song layer, like the slots, so that one index serves both lists.
    for (const song::note::Layer& layer : layers.layers)
        state.volume_bindings.push_back(layer.volume_binding);
    if (const multisong::SubtitleTrack* subtitles =
            multisong::resolve_subtitles(program.document.sections, name))
        state.subtitles = *subtitles;
    state.tempo_binding = song.tempo_binding;
    state.song_params = layers.params;
    state.tempo = layers.tempo;
    // Zero or negative counts become 1, so a bar is at least one beat long.
    state.beats_per_bar = static_cast<float>(song.beats_per_bar > 1 ? song.beats_per_bar : 1);
    state.jump_at_count = song.jump_ats.size();
    state.start_frame = start_frame;

    // Exactly one of loop and hand-off is set. A looping song leaves the state's end frame empty,
    // and the player then looks for no next song.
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
    // Whole buffers need no producers, and then the shared pool is left alone.
    if (!producers.empty()) FeedPool::shared().add(std::move(producers));
    state.stinger_sender = std::move(stinger_sender);
    state.follower_sender = std::move(follower_sender);
    return SongMixer{std::move(mix), std::move(state)};
}

}  // namespace track::player
