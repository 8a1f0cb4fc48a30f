// tallowhorn-cli render: a track document played as the player plays it, with its jumps from
// song to song, through an output without a device pulled as fast as it can be computed, and
// written in the format the output's extension names; with --stems, each layer apart as well.

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/audio_writer.hpp"
#include "cli/commands.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/midi_input.hpp"
#include "cli/stem_writer.hpp"
#include "common/frame_rate.hpp"
#include "engine/system/offline_output.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/song_player.hpp"
#include "platform/decode/file_samples.hpp"
#include "platform/encode/audio_format.hpp"
#include "platform/resample/variable_resampler.hpp"

namespace cli {
namespace {

using common::frame_rate;
// The player's window frame comes every 100 ms of audio.
constexpr std::uint64_t frame_interval = frame_rate / 10;
constexpr double default_seconds = 600;

struct RenderArgs {
    std::filesystem::path file;
    std::filesystem::path out;
    platform::encode::AudioFormat format = platform::encode::AudioFormat::wav;
    std::optional<std::filesystem::path> stems;
    std::optional<std::string> song;
    double seconds = default_seconds;
};

int usage(const std::string& message) {
    print_error("tallowhorn-cli: " + message + " (see tallowhorn-cli render --help)");
    return exit_usage;
}

std::optional<double> positive_seconds(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Parses FILE -o OUT [--stems DIR] [--song NAME] [--seconds S] in any order; the message of a
// usage error otherwise.
std::expected<RenderArgs, std::string> parse_args(std::span<const std::string_view> args) {
    RenderArgs parsed;
    bool have_file = false;
    bool have_out = false;
    bool have_seconds = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-o" || arg == "--stems" || arg == "--song" || arg == "--seconds") {
            if (i + 1 == args.size()) return std::unexpected(fmt::format("{} needs a value", arg));
            const std::string_view value = args[++i];
            if (arg == "-o") {
                if (have_out) return std::unexpected("render takes one -o OUT");
                parsed.out = value;
                have_out = true;
            } else if (arg == "--stems") {
                if (parsed.stems) return std::unexpected("render takes one --stems DIR");
                parsed.stems = std::filesystem::path(value);
            } else if (arg == "--song") {
                if (parsed.song) return std::unexpected("render takes one --song NAME");
                parsed.song = std::string(value);
            } else {
                if (have_seconds) return std::unexpected("render takes one --seconds S");
                const std::optional<double> seconds = positive_seconds(value);
                if (!seconds)
                    return std::unexpected(
                        fmt::format("--seconds needs a positive number, got '{}'", value));
                parsed.seconds = *seconds;
                have_seconds = true;
            }
        } else if (arg.size() > 1 && arg.front() == '-') {
            return std::unexpected(fmt::format("unknown render option '{}'", arg));
        } else {
            if (have_file) return std::unexpected("render takes exactly one FILE");
            parsed.file = arg;
            have_file = true;
        }
    }
    if (!have_file) return std::unexpected("render needs a FILE");
    if (!have_out) return std::unexpected("render needs -o OUT.wav");
    const auto format = platform::encode::format_of_path(parsed.out);
    if (!format)
        return std::unexpected(fmt::format("render writes {}; '{}' names none of these",
                                           platform::encode::format_list(), parsed.out.string()));
    parsed.format = *format;
    if (have_seconds && parsed.format == platform::encode::AudioFormat::wav &&
        parsed.seconds * frame_rate > static_cast<double>(AudioWriter::max_wav_frames))
        return std::unexpected(
            fmt::format("--seconds must be at most {} (the longest a WAV file can be)",
                        AudioWriter::max_wav_frames / frame_rate));
    return parsed;
}

// Progress on a terminal only; overwritten in place and cleared at the end.
class Progress {
public:
    Progress() : shown_(::isatty(2) == 1), start_(std::chrono::steady_clock::now()) {}
    void say(const std::string& text) {
        if (!shown_) return;
        const std::string line = "\r\033[K" + text;
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    void clear() { say(""); }
    // Where the render is ("1:23 in 'verse', 58× real time"), once per second of audio or when
    // the song changes.
    void at(std::uint64_t frames, const std::string& song) {
        const std::uint64_t second = frames / common::frame_rate;
        if (!shown_ || (second == shown_second_ && song == shown_song_)) return;
        shown_second_ = second;
        shown_song_ = song;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::string speed;
        if (wall > 0.05)
            speed =
                fmt::format(", {:.0f}\u00d7 real time", common::frames_to_seconds(frames) / wall);
        say(fmt::format("{}:{:02} in '{}'{}", second / 60, second % 60, song, speed));
    }

private:
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t shown_second_ = UINT64_MAX;
    std::string shown_song_;
};

}  // namespace

int render(std::span<const std::string_view> raw_args) {
    auto args = parse_args(raw_args);
    if (!args) return usage(args.error());
    // A file size limit then fails the write, which is reported and leaves no temporary file
    // behind, instead of killing the process in the middle of it.
    ::signal(SIGXFSZ, SIG_IGN);

    InterruptWatch interrupts;
    auto loaded = load_program(args->file);
    if (!loaded) {
        print_error(loaded.error());
        return exit_failed;
    }
    print_warnings(loaded->warnings);
    const auto program = std::make_shared<const track::SongProgram>(std::move(loaded->program));
    const std::string first_song = args->song.value_or(program->entry);

    auto device = std::make_unique<engine::system::OfflineOutput>(frame_rate, 2);
    engine::system::OfflineOutput* output = device.get();
    engine::system::SoundSystem sound(
        [&]() -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
            return std::move(device);
        },
        platform::resample::converters());
    track::player::SongPlayer player(platform::decode::file_samples());

    Progress progress;
    const auto limit = static_cast<std::uint64_t>(std::llround(args->seconds * frame_rate));
    auto could_not_write = [&](const std::filesystem::path& path, const common::ErrorBase& error) {
        progress.clear();
        print_error(fmt::format("could not write '{}': {}", path.string(), error.message()));
        return exit_failed;
    };
    auto out = AudioWriter::open(args->out, args->format);
    if (!out) return could_not_write(args->out, out.error());

    // The stems' folder is made when missing, and removed again when the render fails before
    // anything is in it.
    std::shared_ptr<StemWriter> stems;
    std::optional<std::filesystem::path> made_folder;
    auto drop_stems = [&] {
        // Their temporary files go before the folder that holds them.
        player.set_song_tap(nullptr);
        stems.reset();
        std::error_code ignored;
        if (made_folder) std::filesystem::remove(*made_folder, ignored);
    };
    // By value: the writer that holds a failure goes before the message is made.
    auto could_not_write_stems = [&](StemFailure failure) {
        drop_stems();
        return could_not_write(failure.path, failure.error);
    };
    if (args->stems) {
        std::error_code error;
        if (std::filesystem::create_directory(*args->stems, error)) made_folder = *args->stems;
        auto opened = StemWriter::open(*args->stems, args->format);
        if (!opened) return could_not_write_stems(opened.error());
        stems = std::move(*opened);
        player.set_song_tap(stems);
    }

    // Checked once per block: everything the render was writing goes, and the old files stay.
    auto interrupted = [&] {
        progress.clear();
        drop_stems();
        print_error("interrupted");
        return InterruptWatch::exit_status(interrupts.signal());
    };
    if (interrupts.signal() != 0) return interrupted();

    progress.say(fmt::format("rendering '{}'", first_song));
    if (auto played = player.play_song_at(sound, program, first_song, 0.0f); !played) {
        progress.clear();
        print_error(played.error().message());
        drop_stems();
        return exit_failed;
    }

    // Pulled as the device would pull it, with the player's window frame between blocks. Unlike
    // a listener's device it waits for the next song's rendering instead of passing the end of
    // a song, and it stops blocks at song ends so that even songs shorter than a block hand over
    // on their exact frame.
    std::vector<float> block(2 * frame_interval);
    std::uint64_t produced = 0;
    while (produced < limit) {
        if (interrupts.signal() != 0) return interrupted();
        auto updated = player.update(sound);
        if (updated) updated = player.await_next_song();
        if (!updated) {
            progress.clear();
            print_error(updated.error().message());
            drop_stems();
            return exit_failed;
        }
        if (!player.is_playing()) break;
        if (auto name = player.current_song_name()) progress.at(produced, *name);
        std::uint64_t frames = std::min(frame_interval, limit - produced);
        if (const std::optional<std::uint64_t> to_end = player.frames_to_song_end();
            to_end && *to_end > 0)
            frames = std::min(frames, *to_end);
        player.await_blocks(frames);
        const std::size_t sounded =
            output->render(std::span<float>(block.data(), static_cast<std::size_t>(frames * 2)));
        if (!player.is_playing()) {
            // The program ended inside this block: keep what its sink still played, which at
            // speeds other than 1 is not what its mixer gave.
            frames = std::min<std::uint64_t>(frames, sounded);
        }
        const std::span<const float> mixed(block.data(), static_cast<std::size_t>(frames * 2));
        (*out)->push(mixed);
        if (stems) {
            if (stems->failure()) return could_not_write_stems(*stems->failure());
            stems->push_mix(mixed);
        }
        produced += frames;
    }
    // A layer that failed in the last blocks has not been told by `update` yet.
    if (std::optional<track::player::PlayerError> failure = player.take_failure()) {
        progress.clear();
        print_error(failure->message());
        drop_stems();
        return exit_failed;
    }
    if (interrupts.signal() != 0) return interrupted();
    progress.say("writing " + args->out.string());
    // The player lets go of the stems before they are finished.
    player.stop();
    player.set_song_tap(nullptr);
    if (auto written = (*out)->finish(); !written) {
        drop_stems();
        return could_not_write(args->out, written.error());
    }
    if (interrupts.signal() != 0) return interrupted();
    // All or nothing: the stems go in place first and come out again when the output cannot.
    if (stems) {
        if (auto written = stems->finish(); !written) return could_not_write_stems(written.error());
        if (auto written = stems->commit(); !written) return could_not_write_stems(written.error());
    }
    if (auto written = (*out)->commit(); !written) {
        if (stems) stems->remove_committed();
        drop_stems();
        return could_not_write(args->out, written.error());
    }
    progress.clear();
    return exit_ok;
}

}  // namespace cli
