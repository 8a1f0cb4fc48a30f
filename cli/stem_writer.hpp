#pragma once
// `render --stems DIR`: a file per layer of every song played, plus the mix, all as long as the
// mix and aligned with it. A stem holds its layer before the layer's volume and is silent where
// its song does not play, so that the stems scaled by their layers' volumes add up to the mix
// (before the master stage, which leaves a quiet mix as it is). A song played again writes into
// the same stems.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/audio_writer.hpp"
#include "cli/stem_names.hpp"
#include "common/error.hpp"
#include "engine/track/player/song_tap.hpp"
#include "platform/encode/audio_format.hpp"

namespace cli {

// A file that could not be written, and why.
struct StemFailure {
    std::filesystem::path path;
    common::AnyError error;
};

class StemWriter final : public track::player::SongTap {
public:
    // Files encoded on threads of their own at most (the mix first); the stems past them are
    // encoded as the mix is made, so that a document of hundreds of layers does not start
    // hundreds of threads.
    static constexpr std::size_t max_threaded_files = 16;

    // Starts the mix's file, "mix" with the format's extension, in `dir` (which must exist).
    static std::expected<std::unique_ptr<StemWriter>, StemFailure> open(
        const std::filesystem::path& dir, platform::encode::AudioFormat format);

    void song_built(const track::mixer::SharedMix& mix, const std::string& song,
                    std::span<const std::string> layers,
                    std::span<const std::optional<std::size_t>> slots) override;
    void run(const track::mixer::SharedMix& mix, std::size_t frames) override;
    void slot_samples(std::size_t slot, std::span<const float> samples) override;

    // Queues the next frames of the mix, as they go to the output.
    void push_mix(std::span<const float> samples);
    // The first stem that could not be started, once one has failed.
    const std::optional<StemFailure>& failure() const { return failure_; }
    // Pads every stem to the mix's length and completes all the files, not yet in place.
    std::expected<void, StemFailure> finish();
    // Puts every finished file in place. On failure none is: those already put are removed (a
    // file they replaced is gone with them; a name that a folder holds is found before any).
    std::expected<void, StemFailure> commit();
    // Removes the files `commit` put in place, when the render fails after it.
    void remove_committed();

private:
    struct Stem {
        std::filesystem::path path;
        std::unique_ptr<AudioWriter> writer;
    };
    // A song's layers by name in its order, and their stems once the song has played.
    struct Song {
        std::vector<std::string> layers;
        std::vector<std::size_t> stems;  // empty until the song first plays
    };
    // A mixer: its song, and the layer of each of its slots.
    struct Mixer {
        std::string song;
        std::vector<std::size_t> slot_layers;
    };

    StemWriter(std::filesystem::path dir, platform::encode::AudioFormat format);
    bool start_stems(Song& song, const std::string& name);
    Stem* open_stem(const std::string& file_name);

    std::filesystem::path dir_;
    platform::encode::AudioFormat format_;
    UniqueNames names_;
    std::deque<Stem> stems_;  // the mix first
    std::map<std::string, Song> songs_;
    std::map<const track::mixer::SharedMix*, Mixer> mixers_;
    // The stems of the slots of the mixer whose run is being tapped (null for a slot whose
    // layer has none).
    std::vector<AudioWriter*> current_;
    std::uint64_t tapped_frames_ = 0;
    std::optional<StemFailure> failure_;
    std::vector<std::filesystem::path> committed_;
};

}  // namespace cli
