#pragma once
// The state of one song program being played (which song, its jumps at positions already handled,
// play counts, the random source of conditions) and the rules the song player evaluates against
// it: parameter lookup, conditions, volume bindings and the tempo a song is entered with.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/song/layer.hpp"
#include "engine/song/tempo.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/multisong/model/jump.hpp"
#include "engine/track/player/render_layer.hpp"

namespace track::player {

// The random source's state when a program starts and no song sets a seed.
inline constexpr std::uint32_t initial_rng = 0x2545F491;

struct Playback {
    // Name of the current song.
    std::string song;
    // One flag per '@jump-at' of the current song: already handled in this pass through it.
    std::vector<bool> fired;
    // Directory of the program's document, for relative sample paths.
    std::optional<std::filesystem::path> base_directory;
    // Mixer frame at which the current song ends and the next one takes over; none while the
    // mixer loops the song by itself.
    std::optional<std::uint64_t> song_end;
    // Shared read-only with the preparation thread.
    std::shared_ptr<const SongProgram> program;
    // Completed plays per song.
    std::map<std::string, std::uint32_t> plays;
    std::uint32_t rng = initial_rng;

    // Whether the condition holds. Its subject is a parameter (live, then song, else 0), `plays`,
    // or one draw of the random source (xorshift32, scaled into 0..1).
    bool test_condition(const multisong::Condition& condition, std::uint32_t plays,
                        const Params& live_params, const Params& song_params);

    // This song's completed plays (0 when it has none).
    std::uint32_t plays_of(const std::string& name) const;
};

// One step of the condition's random source: xorshift32 (13, 17, 5).
std::uint32_t xorshift32(std::uint32_t state);

// A parameter's value: the live value, else the song's, else 0.
float param_value(const std::string& name, const Params& live_params, const Params& song_params);

// `base` with every entry of `overlay` put in (the overlay wins).
Params effective_params(const Params& base, const Params& overlay);

// max(0, the parameter's value times the binding's scale).
float eval_volume_binding(const song::note::VolumeBinding& binding, const Params& live_params,
                          const Params& song_params);

// The tempo a song plays in when entered at `bpm`: at least 1 bpm, its end ratio at least 0.001,
// spanning its length (at least one float epsilon). A NaN setting gives way to the bound.
song::Tempo song_tempo(float bpm, float end_ratio, float length);

// The bpm a song is entered at: its own tempo, a jump's set tempo, or the tempo the song being
// left reaches at the end of its ramp times the jump's carry factor.
float entry_bpm(const multisong::JumpTempo& change, float own_tempo, const song::Tempo& leaving);

}  // namespace track::player
