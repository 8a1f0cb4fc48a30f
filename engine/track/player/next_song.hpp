#pragma once
// The song that follows the current one: chosen half a second before the current song's end,
// rendered from a background thread (which hands the layers to the render pool and waits), built
// into a complete mixer on the window's thread and sent ahead to the mixer that plays now, which
// swaps to it at the exact end frame.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/song/tempo.hpp"
#include "engine/system/sample_loader.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/multisong/model/jump.hpp"
#include "engine/track/player/one_shot.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/song_mixer.hpp"

namespace track::player {

// Everything the preparation thread uses, owned by it: nothing it reads can go away under it.
struct PreparationRequest {
    std::shared_ptr<const SongProgram> program;
    // The chosen jump: its target, skip, tempo change and transition.
    multisong::Jump jump;
    // The tempo of the song being left (for a carried tempo and for the transition).
    song::Tempo leaving_tempo;
    Params live_params;
    std::optional<std::filesystem::path> base_directory;
    // Loads the sample files; must be set.
    std::shared_ptr<const engine::system::SampleLoader> samples;
    bool honour_mute_solo = false;
};

// The rendered next song, with its transition.
struct PreparedSong {
    RenderedSong song;
    // The jump's transition in the tempo being left; empty when there is none or it sounds
    // nothing.
    std::vector<float> transition;
    // Why the transition could not be rendered (the song is still entered without it).
    std::optional<PlayerError> transition_error;
};

using PreparationResult = std::expected<PreparedSong, PlayerError>;

// The preparation thread's work: the target rendered as it is entered, and the transition.
PreparationResult prepare_next_song(const PreparationRequest& request);

// Owns the preparation threads. A preparation whose result is no longer awaited runs to its end
// and its result is dropped; finished threads are joined by `reap`, and the destructor joins any
// still running, so no thread outlives what it was started by.
class PreparationThreads {
public:
    PreparationThreads() = default;
    PreparationThreads(PreparationThreads&&) noexcept = default;
    PreparationThreads& operator=(PreparationThreads&&) noexcept;
    ~PreparationThreads();

    // Starts `prepare_next_song` on a new thread; its result arrives through the receiver. None
    // when the system refuses to start a thread.
    std::optional<OneShotReceiver<PreparationResult>> start(PreparationRequest request);

    // Joins the threads that have finished (without waiting for the others).
    void reap();
    // Threads not yet joined.
    std::size_t count() const { return workers_.size(); }

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<Worker> workers_;
};

namespace next_song {

// The background thread renders the target.
struct Rendering {
    OneShotReceiver<PreparationResult> result;
    multisong::Jump jump;
};

// The follower mixer has been built and sent to the mixer that plays now.
struct Ready {
    SongState follower;
    multisong::Jump jump;
    // The transition could not be rendered; reported when the song is taken over.
    std::optional<PlayerError> transition_error;
};

// The follower could not be sent: the target is entered at the end.
struct Direct {
    multisong::Jump jump;
};

// No jump applies: the program ends with this song.
struct Finished {};

}  // namespace next_song

using NextSong =
    std::variant<next_song::Rendering, next_song::Ready, next_song::Direct, next_song::Finished>;

}  // namespace track::player
