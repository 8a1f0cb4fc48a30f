#pragma once
// The application state: the audio output, the song player, the playlist and its play order, the
// transport settings and every value the window shows. It lives on the window's thread.
// Loading, the playlist and the transport are its operations; the window (window.hpp) draws it.
// The playlist and its order keep their own rules (PlayQueue); App loads what they choose.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/keys.hpp"
#include "app/live_reload.hpp"
#include "app/now_playing.hpp"
#include "app/play_queue.hpp"
#include "app/playlist_follow.hpp"
#include "engine/song/tempo.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/song_player.hpp"
#include "filekeep/document.hpp"
#include "filekeep/track_file.hpp"
#include "sectioned/meta.hpp"

namespace app {

class App {
public:
    // Opens the default audio output device (none is a normal state, shown as an error line).
    App();
    // Plays through the given sound system.
    explicit App(engine::system::SoundSystem sound);

    // The track document that is playing.
    std::optional<filekeep::Document<filekeep::TrackFile>> document;
    engine::system::SoundSystem sound;
    track::player::SongPlayer player;
    PlayQueue queue;                                    // the playlist and its play order
    std::vector<std::string> warnings;                  // yellow lines under the transport
    std::optional<std::filesystem::path> current_path;  // the last file that loaded
    // The file whose load failed last, until the next load: the name line shows it.
    std::optional<std::filesystem::path> failed_path;
    std::optional<std::string> error;  // the red line
    NowPlaying now_playing;
    // Per song of the playing program: its length in beats and its tempo.
    std::map<std::string, std::pair<float, song::Tempo>> song_lengths;
    float volume = 1.0f;             // 0..1
    float speed = 1.0f;              // 0.25..4
    float applied_speed = 1.0f;      // what the current player runs at
    float transport_width = 0;       // width of the transport button row in the previous frame
    PlaylistFollow playlist_follow;  // when the playlist view scrolls to the entry that plays
    // The Meta block of the song program that plays; for an audio file its title and artist tags
    // (as title and author); empty for every other kind of file.
    sectioned::Meta meta;
    // Files loaded and seeks made so far: observers outside the window tell a new file from the
    // same one loaded again, and a jump of the position from its run.
    std::uint64_t loads = 0;
    std::uint64_t seeks = 0;
    // Follows the playing track document's files; none for other kinds of file.
    std::optional<LiveReload> live;
    // Wakes the window's event wait from another thread (empty: the window polls at its pace).
    std::function<void()> wake_window;
    // Changed documents taken over by the player so far, and when the last one was.
    std::uint64_t reloads = 0;
    std::optional<LiveReload::Clock::time_point> reloaded_at;
    // The red line shows why the document's last save did not load (cleared by a later load).
    bool error_from_reload = false;
    // How long the name line says that the document was reloaded.
    static constexpr std::chrono::seconds reloaded_shown{2};

    // Loading.
    // Stops what plays and plays one file, chosen by its extension; failures end in `error`,
    // which then starts with the file's name.
    void load(const std::filesystem::path& path);
    // Plays a loaded song program from its entry song: fills `song_lengths`, then the song
    // player plays it. The error text is the render error's message.
    std::expected<NowPlaying, std::string> play_program(track::SongProgram program);
    void open(const std::filesystem::path& path);
    // Saves the held track document under `path`; false when none is held.
    bool save(const std::filesystem::path& path);

    // Playlist.
    // A new playlist from files and folders (one level deep, supported files in natural order);
    // its first entry starts. Nothing found keeps the old playlist and sets an error.
    void open_paths(const std::vector<std::filesystem::path>& paths);
    void previous();
    void next();
    // The playlist row `index` (in playlist order) was chosen.
    void choose_row(std::size_t index);
    void toggle_shuffle();

    // Transport.
    void toggle_play_pause();
    void stop();
    common::Duration position() const;
    void seek(common::Duration target);
    void seek_relative(float seconds);
    void apply_speed();
    void apply_volume();
    void handle_keys(const KeyPresses& keys);
    // Once per frame before anything else: follows the song and, when the entry has ended, moves
    // on to the next one (or stops after the last). A failure while the song plays (its next song
    // or a transition cannot be rendered) becomes a warning line, once, and the song plays on.
    void advance();
    // Takes a finished load of the changed document, if any: the player goes on with the new
    // program at the same beat, or the red line shows why it did not load. Part of `advance`.
    void follow_document(LiveReload::Clock::time_point now);
    // Whether the name line says " · reloaded" at `now`.
    bool shows_reloaded(LiveReload::Clock::time_point now) const;
    // Adds a warning line unless the same text is already shown.
    void warn(std::string text);

    bool is_paused() const;
    // Whether the window should draw again soon: something plays and is not paused.
    bool wants_repaint() const;

private:
    void stop_playback();
    std::expected<NowPlaying, std::string> load_track(const std::filesystem::path& path);
    void fill_song_lengths(const track::SongProgram& program);
    std::expected<NowPlaying, std::string> load_midi(const std::filesystem::path& path);
    std::expected<NowPlaying, std::string> load_audio(const std::filesystem::path& path);
    // Loads the playlist entry `index`, when there is one.
    void load_entry(std::optional<std::size_t> index);
};

}  // namespace app
