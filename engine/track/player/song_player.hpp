#pragma once
// Plays a song program interactively. Entering a song renders all its layers and starts a mixer
// on a new sink; `update`, called once per window frame, then follows the song: parameter-bound
// volumes and speed, jumps at beats or markers, and at the song's end the next song, prepared in
// the background half a second ahead and handed to the running mixer so that it takes over at
// the exact end frame. It also plays stingers, applies snapshots, and reports the audible
// position, beat and subtitle. Every operation is for the window's thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/duration.hpp"
#include "common/error.hpp"
#include "common/mpsc_queue.hpp"
#include "engine/song/tempo.hpp"
#include "engine/system/sample_loader.hpp"
#include "engine/system/sink.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/mixer/meter.hpp"
#include "engine/track/player/next_song.hpp"
#include "engine/track/player/playback.hpp"
#include "engine/track/player/player_error.hpp"
#include "engine/track/player/song_mixer.hpp"
#include "engine/track/player/song_tap.hpp"
#include "engine/track/player/transitions.hpp"

namespace track::player {

// Where a reloaded program goes on: the song and the beat its mixer starts at.
struct ReloadStart {
    std::string song;
    float beat = 0.0f;
    // False when the song that played is gone and the entry song starts from its beginning.
    bool same_song = true;
};

class SongPlayer {
public:
    // Sampler sounds load their files through `samples` (not null).
    explicit SongPlayer(std::shared_ptr<const engine::system::SampleLoader> samples);
    SongPlayer(SongPlayer&&) noexcept;
    SongPlayer& operator=(SongPlayer&&) noexcept;
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;
    // Stops the sound; a preparation still running is waited for and its result dropped.
    ~SongPlayer();

    // Plays the program from beat 0 of its entry song.
    std::expected<void, PlayerError> play(engine::system::SoundSystem& sound,
                                          std::shared_ptr<const SongProgram> program);
    std::expected<void, PlayerError> play(engine::system::SoundSystem& sound, SongProgram program);
    // Stops what plays, resets the master volume to 1, and enters the entry song at `start_beat`.
    // A fresh program state: no plays counted, the random source at its initial state.
    std::expected<void, PlayerError> play_at(engine::system::SoundSystem& sound,
                                             std::shared_ptr<const SongProgram> program,
                                             float start_beat);
    // The same, starting at the song named `song` instead of the entry song.
    std::expected<void, PlayerError> play_song_at(engine::system::SoundSystem& sound,
                                                  std::shared_ptr<const SongProgram> program,
                                                  const std::string& song, float start_beat);

    // Replaces the program that plays with `program` (a changed version of it) without stopping:
    // the song that plays goes on in the new program from the beat the new mixer starts at (a
    // little ahead on a real-time output, so that it is ready in time), or, when no song of that
    // name is left, the entry song from beat 0. Play counts, the random source, live parameters
    // and the jumps at positions already passed (those still in the song) carry over; a next song
    // already chosen is chosen again in the new program. The new mixer replaces the old one at
    // that frame with a short crossfade. On an error ("unknown song" without an entry song, a
    // render error) the old program plays on untouched. Without a program, plays `program`.
    // On a real-time output the new mixer is sent by `update` once every layer has its first
    // block (the start returned is then where it is aimed; a wait that outlasts the lead moves it
    // on with the music); offline it is sent here.
    std::expected<ReloadStart, PlayerError> reload(engine::system::SoundSystem& sound,
                                                   std::shared_ptr<const SongProgram> program);
    // A reload waits for its first blocks, to be sent by `update`.
    bool reload_pending() const { return pending_reload_.has_value(); }

    // Stops and drops the sink and everything about the program. Live parameters, the master
    // volume and the tempo stay.
    void stop();
    void pause();
    void resume();
    bool is_paused() const;
    // A sink exists and still has its source queued (a paused song counts as playing).
    bool is_playing() const;

    // Seeks the mixer (through the sink) to a time of the current song; nothing without a sink.
    std::expected<void, common::TextError> seek(common::Duration time);
    // The sink's rate factor (pitch follows); kept for the sinks of songs entered later.
    void set_speed(float factor);
    // Negative and NaN volumes count as silence. Applied inside the mixer, before its soft clip.
    void set_master_volume(float volume);
    float master_volume() const { return master_volume_; }

    // Target volume of a layer of the current song (by its index in the song); ignored for a
    // layer without a mixer slot.
    void set_layer_volume(std::size_t layer, float volume);
    // One entry per layer of the current song (zero for a layer without a slot); empty without a
    // mixer.
    std::vector<mixer::Levels> layer_levels() const;
    mixer::Levels master_levels() const;

    // The mixer's position less the output latency (not below zero); zero without a mixer.
    common::Duration position() const;
    // The current song's beat at `position`; none without a program.
    std::optional<float> current_song_beat() const;
    // The subtitle showing at that beat.
    std::optional<std::string> current_subtitle() const;
    // The song being played; none without a program.
    std::optional<std::string> current_song_name() const;

    // Takes the current song's '@jump' of that index at once, playing its transition; its
    // condition is not tested. "no jump at index" beyond the song's jumps.
    std::expected<void, PlayerError> trigger_jump(engine::system::SoundSystem& sound,
                                                  std::size_t index);
    // Writes the snapshot's values into the live parameters; false (nothing changes) without a
    // program or without a snapshot of that name.
    bool apply_snapshot(const std::string& name);

    // Renders the motif played by `sound` and lays it over the mix from now, the next beat or
    // the next bar; nothing while no mixer runs.
    std::expected<void, PlayerError> play_stinger(
        const SongProgram& program, const std::string& motif, const std::string& sound,
        StingerAlignment alignment, const std::optional<std::filesystem::path>& base_directory);
    std::expected<void, PlayerError> play_stinger_transposed(
        const SongProgram& program, const std::string& motif, const std::string& sound,
        StingerAlignment alignment, const std::optional<std::filesystem::path>& base_directory,
        float transpose);

    // The per-frame step: bound volumes and speed, jumps at positions, the next song's
    // preparation and hand-over. Returns the first error it meets; when there is none and the
    // mixer had to play silence because a layer's blocks were not rendered in time, "rendering
    // cannot keep up" (once per program played).
    std::expected<void, common::AnyError> update(engine::system::SoundSystem& sound);
    // The error of a layer of the songs played so far whose rendering failed while it streamed
    // (out of memory: it plays silence from there), once for each song; `update` returns it
    // too. An offline renderer asks again when it is done, for a failure in its last blocks.
    std::optional<PlayerError> take_failure();

    // Whether the next song is being rendered in the background.
    bool is_preparing() const;
    // Mixer frames from the position to the current song's end; none while no end is set (no
    // program, or a song that loops by itself).
    std::optional<std::uint64_t> frames_to_song_end() const;
    // Waits for the next song's rendering and sends its mixer ahead, as `update` does once the
    // end is reached. For callers that pull the output faster than real time, so that the mixer
    // never passes the song's end before its follower is there.
    std::expected<void, common::AnyError> await_next_song();

    // Waits until every feed of the mixer that plays and of a follower already sent to it has
    // the blocks for its next `frames` frames ready. For callers that pull the output faster
    // than real time, before each pull, so that the mixer finds its blocks without waiting.
    void await_blocks(std::uint64_t frames);

    // Live parameter values (set by snapshots); they outlive songs.
    const Params& live_params() const { return live_params_; }
    // The current song's own parameters, tempo and bar length.
    const Params& song_params() const { return song_params_; }
    const song::Tempo& tempo() const { return tempo_; }
    float beats_per_bar() const { return beats_per_bar_; }
    // The program state; null without a program.
    const Playback* playback() const { return playback_ ? &*playback_ : nullptr; }
    // When set, rendering skips muted layers and, while some layer is soloed, the others.
    void set_honour_mute_solo(bool honour) { honour_mute_solo_ = honour; }

    // Shows every song's mixer built from now on to `tap` and hands it their layers' samples;
    // for an offline renderer only (the tap runs on the output's thread). Null: none.
    void set_song_tap(std::shared_ptr<SongTap> tap) { song_tap_ = std::move(tap); }

private:
    std::expected<void, PlayerError> enter_song(engine::system::SoundSystem& sound,
                                                const std::string& name, float start_beat,
                                                const multisong::JumpTempo& change,
                                                std::vector<float> transition = {});
    // Notes the current song's first failed feed, once for the feeds held now.
    void note_failed_feeds();
    void take_state(SongState state);
    void show_to_tap(SongMixer& built, const multisong::Song& song);
    void send_transition(std::vector<float> transition, std::uint64_t start_frame);
    std::expected<std::vector<float>, PlayerError> render_transition(
        const multisong::Jump& jump) const;
    std::expected<void, common::AnyError> follow(engine::system::SoundSystem& sound);
    std::expected<void, common::AnyError> jumps_at_positions(engine::system::SoundSystem& sound,
                                                             bool& jumped);
    std::expected<void, common::AnyError> end_of_song(engine::system::SoundSystem& sound);
    void choose_next_song();
    std::expected<void, common::AnyError> take_result(bool wait);
    void follower_ready(PreparedSong prepared, multisong::Jump jump);
    std::expected<void, common::AnyError> hand_over(engine::system::SoundSystem& sound);
    void end_without_follower();
    std::uint64_t mixer_frames() const;
    // The running mixer's frame at which a reload made now takes over.
    std::uint64_t reload_frame(bool real_time) const;
    // `update`'s part in a reload: sends it once its feeds are ready, aimed again if the music
    // has passed its frame, or makes it again when the song has handed over meanwhile.
    std::expected<void, common::AnyError> follow_reload(engine::system::SoundSystem& sound);
    // Waits for the pending reload's first blocks, sends it and takes its state.
    std::expected<ReloadStart, PlayerError> send_reload(engine::system::SoundSystem& sound);
    const multisong::Song* current_song() const;

    std::optional<mixer::StingerSender> stinger_sender_;
    std::optional<mixer::FollowerSender> follower_sender_;
    std::optional<mixer::ReloadSender> reload_sender_;
    // How the current song was entered (its tempo change and the tempo left), so that a reload
    // enters it the same way.
    multisong::JumpTempo entry_change_;
    song::Tempo entry_leaving_{120.0f, 1.0f, 1.1920929e-7f};
    // The last reload's mixer (by its shared state, compared only) and the frame it starts at.
    struct LastReload {
        const mixer::SharedMix* shared = nullptr;
        std::uint64_t start = 0;
    };
    std::optional<LastReload> last_reload_;
    // A reload made and not yet sent: its mixer, where it goes on, the program and its song, the
    // running mixer's frame it takes over at, and the running mixer it was made over.
    struct PendingReload {
        SongMixer built;
        ReloadStart start;
        std::shared_ptr<const SongProgram> program;
        const multisong::Song* song = nullptr;
        std::uint64_t at = 0;
        const mixer::SharedMix* over = nullptr;
    };
    std::optional<PendingReload> pending_reload_;
    // The random source before the next song was chosen, so that a reload can choose again.
    std::uint32_t rng_before_choice_ = 0;
    std::optional<NextSong> next_song_;
    std::vector<std::optional<std::size_t>> layer_slots_;
    std::vector<std::optional<song::note::VolumeBinding>> volume_bindings_;
    multisong::SubtitleTrack subtitles_;
    std::optional<multisong::TempoBinding> tempo_binding_;
    std::optional<Playback> playback_;
    common::Duration output_latency_{0};
    std::optional<engine::system::Sink> sink_;
    std::shared_ptr<mixer::SharedMix> shared_;
    std::vector<std::shared_ptr<mixer::LayerFeed>> feeds_;
    bool starvation_reported_ = false;
    // A failed feed of the song that plays has been noted (see `take_failure`), and what was
    // noted and not yet taken.
    bool failure_noted_ = false;
    std::optional<PlayerError> failure_;
    Params song_params_;
    Params live_params_;
    float master_volume_ = 1.0f;
    song::Tempo tempo_{120.0f, 1.0f, 1.1920929e-7f};
    float beats_per_bar_ = 4.0f;
    bool honour_mute_solo_ = false;
    // The output plays in real time: seeks are heard, so the feeds scout ahead (see FeedPool).
    bool real_time_ = false;
    float speed_ = 1.0f;
    std::shared_ptr<SongTap> song_tap_;
    std::shared_ptr<const engine::system::SampleLoader> samples_;
    // Replaced mixers and finished stingers come back here from the audio thread to be freed.
    common::RetireSender retire_sender_;
    std::optional<common::RetireReceiver> retire_receiver_;
    // Declared last: destroyed first, so a running preparation is joined before the rest goes.
    PreparationThreads preparations_;
};

}  // namespace track::player
