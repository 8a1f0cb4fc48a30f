#pragma once
// A song player on an output without a device, pulled by hand: the test plays the audio thread
// and the window's frames itself, so what leaves the output can be compared frame for frame.
// Nothing of the platform takes part: sample files come from memory, and a speed other than 1
// plays through a linear converter.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/system/offline_output.hpp"
#include "engine/system/output_mixer.hpp"
#include "engine/system/sound_system.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/feed_pool.hpp"
#include "engine/track/player/song_mixer.hpp"
#include "engine/track/player/song_player.hpp"
#include "tests/engine/system/linear_converter.hpp"
#include "tests/engine/track/player/memory_samples.hpp"

namespace player_test {

// Songs for under "# Songs": a on layer la, then b on layer lb (b's own lines may follow).
inline const std::string a_then_b = R"(
## a

@layer la
@jump b

## b

@layer lb
)";

// A program from one in-memory document.
inline std::shared_ptr<const track::SongProgram> program_of(const std::string& text) {
    const std::vector<std::pair<std::string, std::string>> sources = {{"test.track", text}};
    auto program = track::SongProgram::from_sources("test.track", sources);
    if (!program) {
        ADD_FAILURE() << program.error().message();
        return nullptr;
    }
    return std::make_shared<const track::SongProgram>(std::move(*program));
}

// An output with a fixed device buffer (so that the sound system reports a latency), pulled by
// hand like the offline output.
class FixedBufferOutput final : public engine::system::OutputDevice {
public:
    explicit FixedBufferOutput(std::size_t buffer_frames) : frames_(buffer_frames) {}
    engine::system::OutputConfig config() const override { return {44100, 2, frames_}; }
    bool real_time() const override { return false; }
    std::expected<void, common::TextError> start(
        std::shared_ptr<engine::system::OutputMixer> mixer) override {
        mixer_ = std::move(mixer);
        return {};
    }
    void render(std::span<float> out) { mixer_->render(out); }

private:
    std::size_t frames_;
    std::shared_ptr<engine::system::OutputMixer> mixer_;
};

template <class Device = engine::system::OfflineOutput>
struct Rig {
    template <class... Args>
    explicit Rig(Args&&... args) {
        auto made = std::make_unique<Device>(std::forward<Args>(args)...);
        device = made.get();
        sound = engine::system::SoundSystem(
            [&]()
                -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
                return std::move(made);
            },
            test_sources::linear_converters());
    }

    // Pulls `frames` stereo frames from the output and keeps them.
    void pull(std::size_t frames) {
        const std::size_t at = out.size();
        out.resize(at + 2 * frames);
        device->render(std::span<float>(out.data() + at, 2 * frames));
    }

    // The window's frame as the application runs it: `update` (its error kept), and what a
    // caller faster than real time does: wait for the next song's rendering.
    void frame() {
        auto updated = player.update(sound);
        if (!updated) errors.push_back(updated.error().message());
        auto awaited = player.await_next_song();
        if (!awaited) errors.push_back(awaited.error().message());
    }

    // Plays `frames` frames in blocks of `block`, a window frame before each block.
    void play(std::size_t frames, std::size_t block = 4410) {
        while (frames > 0) {
            frame();
            const std::size_t n = std::min(frames, block);
            pull(n);
            frames -= n;
        }
    }

    float left(std::size_t frame) const { return out[2 * frame]; }

    Device* device = nullptr;
    engine::system::SoundSystem sound;
    std::shared_ptr<MemorySamples> samples = std::make_shared<MemorySamples>();
    track::player::SongPlayer player{samples};
    std::vector<float> out;
    std::vector<std::string> errors;
};

// Songs made ready as whole buffers (the reference the streamed ones are compared with), or
// through feeds of blocks of a chosen size, while it lives.
class StreamSettingsOverride {
public:
    explicit StreamSettingsOverride(track::player::StreamSettings settings)
        : saved_(track::player::stream_settings()) {
        track::player::set_stream_settings(settings);
    }
    ~StreamSettingsOverride() { track::player::set_stream_settings(saved_); }
    StreamSettingsOverride(const StreamSettingsOverride&) = delete;
    StreamSettingsOverride& operator=(const StreamSettingsOverride&) = delete;

private:
    track::player::StreamSettings saved_;
};

struct WholeBuffers : StreamSettingsOverride {
    WholeBuffers() : StreamSettingsOverride({.block_frames = 2048, .whole_buffers = true}) {}
};

// What a song sounds like alone: its mixer built as the player builds it and pulled for
// `frames` frames (entered at `start_beat`, in `tempo_change`).
inline std::vector<float> song_alone(const track::SongProgram& program, const std::string& name,
                                     std::size_t frames, float start_beat = 0.0f,
                                     const track::multisong::JumpTempo& change = {},
                                     const song::Tempo& leaving = {}) {
    // Rendered whole: nothing of it comes from the feeds it is compared with (whose checkpoints
    // a stream of the same layer would take).
    const WholeBuffers whole;
    const MemorySamples no_files;
    auto rendered = track::player::render_song(program, name, change, leaving, {}, std::nullopt,
                                               no_files, false);
    EXPECT_TRUE(rendered) << (rendered ? "" : rendered.error().message());
    const track::multisong::Song* song =
        track::multisong::resolve_song(program.document.sections, name);
    auto built = track::player::build_song_mixer(program, name, *song, std::move(*rendered),
                                                 start_beat, {}, 1.0f, {});
    built.mix.set_waits_for_blocks(true);
    std::vector<float> samples(2 * frames);
    const std::size_t got = built.mix.fill(samples);
    samples.resize(got);
    return samples;
}

// Whether out[2*from ..) equals `expected` sample for sample; reports the first difference.
inline ::testing::AssertionResult same_samples(const std::vector<float>& out, std::size_t from,
                                               const std::vector<float>& expected) {
    if (out.size() < 2 * from + expected.size())
        return ::testing::AssertionFailure()
               << "only " << out.size() / 2 << " frames, need " << from + expected.size() / 2;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (out[2 * from + i] != expected[i])
            return ::testing::AssertionFailure()
                   << "frame " << from + i / 2 << " channel " << i % 2 << ": " << out[2 * from + i]
                   << " != " << expected[i];
    return ::testing::AssertionSuccess();
}

// Whether the frames [from, to) are all silent.
inline bool silent(const std::vector<float>& out, std::size_t from, std::size_t to) {
    for (std::size_t i = 2 * from; i < 2 * to && i < out.size(); ++i)
        if (out[i] != 0.0f) return false;
    return true;
}

}  // namespace player_test
