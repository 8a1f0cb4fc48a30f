#pragma once
// A song made ready to play: its layers rendered in the tempo it is entered with, and the mixer
// built over them together with what the song player keeps about the song while that mixer
// plays it. Entering a song does both on the window's thread; the next song is rendered on the
// preparation thread and built on the window's thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/mpsc_queue.hpp"
#include "engine/song/layer.hpp"
#include "engine/song/tempo.hpp"
#include "engine/system/sample_loader.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/mixer/master_mix.hpp"
#include "engine/track/mixer/shared_mix.hpp"
#include "engine/track/multisong/model/jump.hpp"
#include "engine/track/multisong/model/song.hpp"
#include "engine/track/multisong/model/subtitle.hpp"
#include "engine/track/player/parallel_render.hpp"
#include "engine/track/player/player_error.hpp"

namespace track::player {

// A song's layers rendered for entering it.
struct RenderedSong {
    // The song's layers, its tempo as entered (with the jump's tempo change), its own parameters
    // and its length in beats.
    SongLayers song;
    // Either every layer's stream, to be played through feeds (`streamed`), or every layer's
    // whole buffer (when the stream settings ask for whole buffers).
    bool streamed = false;
    LayerStreams streams;
    RenderedLayers rendered;
};

// Resolves the song named `name` and plans all its layers on the render pool (or renders them
// whole, as the stream settings say), in the tempo it
// is entered with (`change` applied; a carry factor multiplies the tempo `leaving` ends at) and
// with its parameters overlaid by `live_params`; sample files are found from `base_directory` and
// loaded by `samples`. "unknown song", "unknown layer", the first render error, or the song's
// being too big for memory otherwise.
std::expected<RenderedSong, PlayerError> render_song(
    const SongProgram& program, const std::string& name, const multisong::JumpTempo& change,
    const song::Tempo& leaving, const Params& live_params,
    const std::optional<std::filesystem::path>& base_directory,
    const engine::system::SampleLoader& samples, bool honour_mute_solo);

// The mixer's loop when the song loops by itself: exactly one '@jump', back to the song itself,
// without condition, tempo change or transition, entering before the song's end. It jumps from
// the song's end frame back to the skip.
std::optional<mixer::LoopJump> self_loop(const std::string& name, const multisong::Song& song,
                                         const song::Tempo& tempo, float length);

// What the song player keeps about the song a mixer plays.
struct SongState {
    std::string name;
    std::shared_ptr<mixer::SharedMix> shared;
    std::optional<mixer::StingerSender> stinger_sender;
    std::optional<mixer::FollowerSender> follower_sender;
    // Per layer of the song, in its order.
    std::vector<std::optional<std::size_t>> layer_slots;
    std::vector<std::optional<song::note::VolumeBinding>> volume_bindings;
    multisong::SubtitleTrack subtitles;
    std::optional<multisong::TempoBinding> tempo_binding;
    Params song_params;
    song::Tempo tempo;
    float beats_per_bar = 4;
    std::size_t jump_at_count = 0;
    // The feeds of its slots, for waiting until their blocks are ready.
    std::vector<std::shared_ptr<mixer::LayerFeed>> feeds;
    // Mixer frame the song starts at.
    std::uint64_t start_frame = 0;
    // Mixer frame at which it ends and hands over; none when it loops by itself.
    std::optional<std::uint64_t> end_frame;
};

// A mixer ready to be appended to a sink or sent to the mixer that plays now.
struct SongMixer {
    mixer::MasterMix mix;
    SongState state;
};

// Builds the mixer of a rendered song entered at beat `start_beat`: slots and initial volumes
// from the buffers or streams (consumed; the streams' producers go to the shared feed pool), its
// shared state at `master_volume`, both channels, the self-loop or else a hand-over at the song's
// end frame (the shared state then expects a follower). Replaced mixers and finished stingers go to
// `retire`.
SongMixer build_song_mixer(const SongProgram& program, const std::string& name,
                           const multisong::Song& song, RenderedSong rendered, float start_beat,
                           const Params& live_params, float master_volume,
                           const common::RetireSender& retire);

}  // namespace track::player
