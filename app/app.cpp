/*
 * Turns a chosen path into something that plays, and keeps it going frame by frame. open_paths
 * fills the queue, load_entry hands one entry to load, and load stops what played, picks a loader
 * by extension and keeps its result in now_playing. The alternative held there decides whether a
 * transport call goes to the song player or to the sink of an audio file. Loaders return their
 * errors as text, which load turns into the red line. advance drives the rest: it takes over a
 * changed document, updates the player and moves through the queue.
 */
#include "app/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/folder_listing.hpp"
#include "app/playlist.hpp"
#include "common/system_error.hpp"
#include "common/text.hpp"
#include "engine/track/midi/midi_file.hpp"
#include "engine/track/midi/midi_program.hpp"
#include "engine/track/midi/song_from_midi.hpp"
#include "platform/decode/decoder.hpp"
#include "platform/decode/file_samples.hpp"
#include "platform/resample/variable_resampler.hpp"
#include "platform/sdl_audio/sdl_output.hpp"
#include "platform/watch/folder_watcher.hpp"

namespace app {
namespace {

constexpr const char* no_device = "no audio device available";

}  // namespace

App::App()
    : App(engine::system::SoundSystem(platform::sdl_audio::open_default_output,
                                      platform::resample::converters())) {}

App::App(engine::system::SoundSystem sound_system)
    : sound(std::move(sound_system)),
      player(platform::decode::file_samples()),
      queue(shuffle_seed()) {
    // A missing device does not stop construction. load clears this line, and play_program and
    // load_audio then fail with the same text.
    if (!sound.has_backend()) error = no_device;
}

// Drops what belongs to the playing entry but keeps current_path and the queue, so that
// toggle_play_pause can load the same file again.
void App::stop_playback() {
    player.stop();
    now_playing = now_playing::Nothing{};  // drops the sink of an audio file
    document.reset();
    meta = {};
    live.reset();
    reloaded_at.reset();
    error_from_reload = false;
}

void App::load(const std::filesystem::path& path) {
    stop_playback();
    error.reset();
    failed_path.reset();
    warnings.clear();
    song_lengths.clear();

    const std::optional<std::string> extension = lower_extension(path);
    // An extension that is absent or is none of these three goes to the audio decoder, whose error
    // then tells why the file does not play.
    std::expected<NowPlaying, std::string> loaded = extension == "track" ? load_track(path)
                                                    : extension == "mid" || extension == "midi"
                                                        ? load_midi(path)
                                                        : load_audio(path);
    if (!loaded) {
        // In a playlist the line must say which entry failed.
        error = fmt::format(
            "{}: {}",
            path.has_filename() ? file_name_text(path) : common::lossy_utf8(path.string()),
            loaded.error());
        // now_playing is still Nothing here, while current_path and loads keep describing the last
        // file that did load.
        failed_path = path;
        return;
    }
    now_playing = std::move(*loaded);
    current_path = path;
    ++loads;
    // Must follow the assignment of now_playing, because apply_volume looks there for the new
    // sink.
    apply_volume();
    if (std::holds_alternative<now_playing::Song>(now_playing))
        player.set_speed(speed);
    else if (auto* file = std::get_if<now_playing::AudioFile>(&now_playing))
        file->sink.set_speed(speed);
    // The speed is handed over directly above because apply_speed returns early when speed equals
    // applied_speed. With 1.25 kept from the previous file, a new sink would never hear of it.
    applied_speed = speed;
}

std::expected<NowPlaying, std::string> App::load_track(const std::filesystem::path& path) {
    auto opened =
        filekeep::Document<filekeep::TrackFile>::open(path, platform::watch::start_folder_watch);
    if (!opened) {
        // A FIFO or a device: the refusal says what the file is.
        const filekeep::IoError* read = opened.error().read_error();
        if (read != nullptr && read->message().ends_with("is not a regular file"))
            return std::unexpected(read->message());
        return std::unexpected("could not read file");
    }
    document.emplace(std::move(*opened));  // held even when it does not play
    auto program = track::SongProgram::load(path, false);
    if (!program) return std::unexpected(program.error().message());
    // Copied now, since the program is moved into play_program before the imports are needed. Only
    // a document that plays is followed for changes.
    const std::vector<std::filesystem::path> imports = program->imported_files;
    auto played = play_program(std::move(*program));
    if (played) live.emplace(path, imports, platform::watch::start_folder_watch, wake_window);
    return played;
}

// Each poll ends in one of three ways: nothing finished yet, a load error, or a new program. Only
// a program that the player accepts changes the lengths, the meta data and the reload count.
void App::follow_document(LiveReload::Clock::time_point now) {
    if (!live) return;
    std::optional<LiveReload::Loaded> loaded = live->poll(now);
    if (!loaded) return;
    if (!*loaded) {
        // The old version plays on; the line stays until a save loads.
        error = std::move(loaded->error());
        error_from_reload = true;
        return;
    }
    // Shared, because the program is still read below after the player has been given it.
    auto program = std::make_shared<const track::SongProgram>(std::move(**loaded));
    // Done before the player decides, so that the new set of imports is followed even when the
    // reload is refused.
    live->watch(program->imported_files);
    auto reloaded = player.reload(sound, program);
    if (!reloaded) {
        error = reloaded.error().message();
        error_from_reload = true;
        return;
    }
    // With the flag unset the red line came from something else, such as a failed seek, and stays.
    if (error_from_reload) error.reset();
    error_from_reload = false;
    // fill_song_lengths skips names it already finds, so without clearing, the old lengths and
    // tempos would survive the reload.
    song_lengths.clear();
    fill_song_lengths(*program);
    meta = program->document.meta;
    const track::multisong::Song* entry = program->entry_song();
    // Worked out again because a save can add jumps to the entry song or remove them.
    now_playing = now_playing::Song{entry != nullptr && !entry->jumps.empty()};
    ++reloads;
    reloaded_at = now;
}

bool App::shows_reloaded(LiveReload::Clock::time_point now) const {
    // False before any reload; after one, true at 1.9 seconds and false from exactly 2 seconds on.
    return reloaded_at && now - *reloaded_at < reloaded_shown;
}

void App::fill_song_lengths(const track::SongProgram& program) {
    for (const auto& item : program.document.sections.songs.items) {
        if (song_lengths.contains(item.name)) continue;  // the first song of a name is the one
        // A song without a known length is entered with 0 beats, and its tempo is worked out from
        // that same 0.
        const float length = program.song_length(item.name).value_or(0.0f);
        song_lengths.emplace(
            item.name, std::pair{length, track::player::song_tempo(item.value.tempo,
                                                                   item.value.end_ratio, length)});
    }
}

// Everything needed from the program is read before it is moved into the player. meta is set only
// once the player has accepted it, so a failed start leaves meta empty when called from load.
std::expected<NowPlaying, std::string> App::play_program(track::SongProgram program) {
    fill_song_lengths(program);
    const track::multisong::Song* entry = program.entry_song();
    const bool has_jumps = entry != nullptr && !entry->jumps.empty();
    sectioned::Meta program_meta = program.document.meta;
    // Without a device the player could only say that it has no sink to play into.
    if (!sound.has_backend()) return std::unexpected(no_device);
    auto played = player.play(sound, std::move(program));
    if (!played) return std::unexpected(played.error().message());
    meta = std::move(program_meta);
    return now_playing::Song{has_jumps};
}

// Reads the bytes, converts them to a song document and builds a program from that; the first step
// that fails supplies the error. It sets neither document nor live, so a MIDI file is not followed
// and save returns false for it.
std::expected<NowPlaying, std::string> App::load_midi(const std::filesystem::path& path) {
    auto bytes = track::midi::read_midi_file(path);
    if (!bytes) return std::unexpected(bytes.error().message());
    auto converted = track::midi::song_from_midi(*bytes);
    if (!converted) return std::unexpected(converted.error().message());
    // Shown even when the converted document then fails to load or play.
    warnings = std::move(converted->warnings);
    auto program = track::midi::program_from_converted(converted->document);
    if (!program) return std::unexpected(program.error().message());
    return play_program(std::move(*program));
}

std::expected<NowPlaying, std::string> App::load_audio(const std::filesystem::path& path) {
    auto decoder = platform::decode::Decoder::try_create(path);
    if (!decoder) return std::unexpected(decoder.error().message());
    // Asked for after the decoder, so that a file that cannot be decoded reports its own error
    // even without a device.
    std::optional<engine::system::Sink> sink = sound.create_sink();
    if (!sink) return std::unexpected(no_device);
    // The length and the tags have to be read before the decoder is moved into the sink.
    const std::optional<common::Duration> total = (*decoder)->total_duration();
    meta.title = (*decoder)->tags().title;
    meta.author = (*decoder)->tags().artist;
    sink->append(std::move(*decoder));
    return now_playing::AudioFile{std::move(*sink), total};
}

void App::open(const std::filesystem::path& path) {
    open_paths({path});
}

// False also when writing fails; the red line is left as it was.
bool App::save(const std::filesystem::path& path) {
    if (!document) return false;
    return document->save_as(path).has_value();
}

// Playlist.

void App::open_paths(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& path : paths) {
        std::error_code ec;
        // The error_code form does not throw: a path that cannot be examined counts as a file, and
        // load reports what is wrong with it.
        if (!std::filesystem::is_directory(path, ec)) {
            found.push_back(path);
            continue;
        }
        std::ranges::move(playable_entries(path), std::back_inserter(found));
    }
    // Checked before the queue is touched, so what plays now also goes on.
    if (found.empty()) {
        error = "no audio files found";
        return;
    }
    queue.replace(std::move(found));
    load_entry(queue.current());
}

// No index means that nothing is loaded and what plays is left alone. An index must lie within the
// queue's entries.
void App::load_entry(std::optional<std::size_t> index) {
    if (index) load(queue.entries()[*index]);
}

void App::previous() {
    load_entry(queue.previous());
}

void App::next() {
    load_entry(queue.next());
}

void App::choose_row(std::size_t index) {
    // A row that the queue refuses changes nothing here.
    if (queue.choose(index)) load_entry(index);
}

void App::toggle_shuffle() {
    queue.toggle_shuffle();
}

// Transport.

bool App::is_paused() const {
    if (std::holds_alternative<now_playing::Song>(now_playing)) return player.is_paused();
    if (const auto* file = std::get_if<now_playing::AudioFile>(&now_playing))
        return file->sink.is_paused();
    return false;
}

// With nothing loaded, as after stop or a failed load, the last file that did load starts afresh
// and counts as a new load.
void App::toggle_play_pause() {
    if (auto* file = std::get_if<now_playing::AudioFile>(&now_playing)) {
        if (file->sink.is_paused())
            file->sink.play();
        else
            file->sink.pause();
    } else if (std::holds_alternative<now_playing::Song>(now_playing)) {
        if (player.is_paused())
            player.resume();
        else
            player.pause();
    } else if (current_path) {
        const std::filesystem::path path = *current_path;  // load replaces it
        load(path);
    }
}

void App::stop() {
    stop_playback();
}

common::Duration App::position() const {
    if (std::holds_alternative<now_playing::Song>(now_playing)) return player.position();
    if (const auto* file = std::get_if<now_playing::AudioFile>(&now_playing))
        return file->sink.position();
    return common::Duration::zero();
}

void App::seek(common::Duration target) {
    std::expected<void, common::TextError> sought;
    if (std::holds_alternative<now_playing::Song>(now_playing))
        sought = player.seek(target);
    else if (auto* file = std::get_if<now_playing::AudioFile>(&now_playing))
        sought = file->sink.try_seek(target);
    else
        return;
    // Only a successful seek is counted, so observers of seeks do not take a failed one for a
    // jump.
    if (!sought)
        error = "seek failed: " + sought.error().message();
    else
        ++seeks;
}

void App::seek_relative(float seconds) {
    if (std::holds_alternative<now_playing::Nothing>(now_playing)) return;
    const double target = common::to_seconds(position()) + static_cast<double>(seconds);
    common::Duration to = common::from_seconds(target);  // negative and NaN give 0
    // Past the end of an audio file of known length the target becomes that length: at 178 of 180
    // seconds, a step of 5 gives 183 and so 180. Songs get the target without this upper limit.
    if (const auto* file = std::get_if<now_playing::AudioFile>(&now_playing);
        file != nullptr && file->total_duration &&
        target >= common::to_seconds(*file->total_duration))
        to = *file->total_duration;
    seek(to);
}

void App::apply_speed() {
    // Written as a negated comparison so that a NaN speed also returns here; a plain less-than
    // test would let it through to the player.
    if (!(std::fabs(speed - applied_speed) >= FLT_EPSILON)) return;
    if (std::holds_alternative<now_playing::Song>(now_playing))
        player.set_speed(speed);
    else if (auto* file = std::get_if<now_playing::AudioFile>(&now_playing))
        file->sink.set_speed(speed);
    applied_speed = speed;
}

void App::apply_volume() {
    // The song player is told whatever plays, while a sink exists only for an audio file.
    player.set_master_volume(volume);
    if (auto* file = std::get_if<now_playing::AudioFile>(&now_playing))
        file->sink.set_volume(volume);
}

void App::handle_keys(const KeyPresses& keys) {
    const float m = step_multiplier(keys);
    if (keys.space) toggle_play_pause();
    if (keys.left) seek_relative(-5.0f * m);
    if (keys.right) seek_relative(5.0f * m);
    // When both keys are down, up wins.
    if (keys.up || keys.down) {
        // With a multiplier of 1, 0.98 goes up to 1.03 and is cut to 1.
        volume = std::clamp(volume + (keys.up ? 0.05f : -0.05f) * m, 0.0f, 1.0f);
        apply_volume();
    }
    if (keys.open_bracket) {
        // Steps are ratios, so one press of each bracket cancels out until a limit cuts a step.
        // From 1 the seventh press down would give about 0.21 and stops at 0.25.
        speed = std::max(speed / 1.25f, 0.25f);
        apply_speed();
    }
    if (keys.close_bracket) {
        speed = std::min(speed * 1.25f, 4.0f);
        apply_speed();
    }
}

void App::advance() {
    if (std::holds_alternative<now_playing::Nothing>(now_playing)) return;
    if (std::holds_alternative<now_playing::Song>(now_playing)) {
        // Comes before the update, so that the update already works on a program reloaded in this
        // frame.
        follow_document(LiveReload::Clock::now());
        // What fails here (the next song, a transition) leaves playing what still plays; the
        // user learns why the music will stop or change.
        if (auto updated = player.update(sound); !updated) warn(updated.error().message());
        if (player.is_playing()) return;
    } else if (const auto* file = std::get_if<now_playing::AudioFile>(&now_playing)) {
        if (!file->sink.empty()) return;
    }
    // Reached only when the entry has ended. If the following entry fails to load, now_playing is
    // Nothing and later calls return at once, so the playlist waits there with the red line.
    if (const std::optional<std::size_t> following = queue.advance()) {
        load_entry(following);
        return;
    }
    stop_playback();
}

void App::warn(std::string text) {
    // A failing update can bring the same text frame after frame, and this search keeps it to one
    // line until load clears the list.
    if (std::ranges::find(warnings, text) == warnings.end()) warnings.push_back(std::move(text));
}

bool App::wants_repaint() const {
    // While paused, frames still come while a change is being loaded or the name line says
    // that it was.
    if (live && (live->busy() || shows_reloaded(LiveReload::Clock::now()))) return true;
    return !std::holds_alternative<now_playing::Nothing>(now_playing) && !is_paused();
}

}  // namespace app
