/*
 * Plays the mixer's float output on the default SDL device. Opening negotiates a format and sizes
 * the buffer while the device is still paused; start then hands over the mixer and lets SDL's
 * audio thread run the callback. For each request the callback renders floats into the buffer and
 * converts them into SDL's stream. The mixer pointer is shared between the two threads, and the
 * device lock guards its replacement.
 */
#include "platform/sdl_audio/sdl_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/system/output_mixer.hpp"

namespace platform::sdl_audio {

namespace {

// Fallback when SDL cannot tell the default device's own configuration: the engine's own rate,
// which then needs no conversion.
constexpr int fallback_rate = static_cast<int>(common::frame_rate);
constexpr int fallback_channels = 2;

// About 20 ms, as a power of two: some drivers misbehave with other sizes.
Uint16 buffer_frames_for(int rate) {
    // 48000 Hz gives 960 frames, rounded up to 1024 or about 21 ms; 8000 Hz gives 160, which
    // rounds to 256. The upper limit keeps the result within Uint16.
    const unsigned wanted = static_cast<unsigned>(std::max(rate, 8000)) / 50;
    return static_cast<Uint16>(std::clamp(std::bit_ceil(wanted), 256u, 8192u));
}

template <class T>
void store(Uint8* out, T value, bool big_endian) {
    Uint8 bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // Bytes are swapped only when the device's order differs from the machine's. Going through
    // memcpy also lets `out` be unaligned.
    if (big_endian != (SDL_BYTEORDER == SDL_BIG_ENDIAN)) std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(out, bytes, sizeof(T));
}

// One float sample in the device's format; NaN becomes silence, the rest is clipped.
void convert(const float* in, Uint8* out, std::size_t samples, SDL_AudioFormat format) {
    const bool big = SDL_AUDIO_ISBIGENDIAN(format);
    const int bits = SDL_AUDIO_BITSIZE(format);
    const int bytes = bits / 8;
    for (std::size_t i = 0; i < samples; ++i, out += bytes) {
        float x = in[i];
        if (std::isnan(x)) x = 0.0f;
        // Float formats leave before the clamp, so values beyond -1..1 are stored as they are.
        if (SDL_AUDIO_ISFLOAT(format)) {
            store(out, x, big);
            continue;
        }
        x = std::clamp(x, -1.0f, 1.0f);
        // For 16 bits the scale is 32768: -1.0 becomes -32768, while 1.0 would become 32768 and is
        // held at 32767 by the second clamp, since the positive side is one step shorter.
        const double scale = std::ldexp(1.0, bits - 1);
        auto value = static_cast<std::int64_t>(std::lround(x * scale));
        value = std::clamp<std::int64_t>(value, -static_cast<std::int64_t>(scale),
                                         static_cast<std::int64_t>(scale) - 1);
        // Unsigned formats have their silence in the middle, so 0.0 becomes 128 in 8 bits.
        if (!SDL_AUDIO_ISSIGNED(format)) value += static_cast<std::int64_t>(scale);
        switch (bytes) {
            case 1:
                *out = static_cast<Uint8>(value);
                break;
            case 2:
                store(out, static_cast<Uint16>(value), big);
                break;
            default:
                // The cast to unsigned keeps the two's complement bits, so signed and unsigned
                // formats share these branches.
                store(out, static_cast<Uint32>(value), big);
                break;
        }
    }
}

class SdlOutput final : public engine::system::OutputDevice {
public:
    SdlOutput() = default;
    ~SdlOutput() override {
        // Closing comes first because the callback uses the buffer and the mixer, which are
        // destroyed after this body. The id is still 0 when opening failed.
        if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::expected<void, common::TextError> open() {
        SDL_AudioSpec wanted{};
        wanted.freq = fallback_rate;
        wanted.channels = fallback_channels;
        wanted.format = AUDIO_F32SYS;
#if SDL_VERSION_ATLEAST(2, 24, 0)
        char* name = nullptr;
        SDL_AudioSpec preferred{};
        // Each field replaces its fallback only if SDL knows it. The name is allocated by SDL and
        // has to be freed even though it is not used.
        if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0) {
            SDL_free(name);
            if (preferred.freq > 0) wanted.freq = preferred.freq;
            if (preferred.channels > 0) wanted.channels = preferred.channels;
            if (preferred.format != 0) wanted.format = preferred.format;
        }
#endif
        wanted.samples = buffer_frames_for(wanted.freq);
        wanted.callback = &SdlOutput::callback;
        wanted.userdata = this;
        // SDL may change any part of the request instead of converting behind our back, so from
        // here on spec_ describes the stream and `wanted` no longer counts.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec_, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (device_ == 0) return std::unexpected(common::TextError(SDL_GetError()));
        if (spec_.freq <= 0 || spec_.channels == 0)
            return std::unexpected(common::TextError("the audio device reports no format"));
        const std::size_t sample_bytes = SDL_AUDIO_BITSIZE(spec_.format) / 8;
        // The byte size is a second measure of the block: 4096 bytes of 16-bit stereo are 1024
        // frames. The larger one wins, and allocating here spares the audio thread from doing so.
        const std::size_t frames =
            std::max<std::size_t>(spec_.samples, spec_.size / (sample_bytes * spec_.channels));
        buffer_.assign(std::max<std::size_t>(frames, 256) * spec_.channels, 0.0f);
        return {};
    }

    engine::system::OutputConfig config() const override {
        engine::system::OutputConfig config;
        config.sample_rate = static_cast<unsigned>(spec_.freq);
        config.channels = spec_.channels;
        // When SDL gives no block size, the config keeps its own default.
        if (spec_.samples > 0) config.buffer_frames = spec_.samples;
        return config;
    }

    std::expected<void, common::TextError> start(
        std::shared_ptr<engine::system::OutputMixer> mixer) override {
        // The lock keeps the callback from running while the pointer is replaced. Unpausing comes
        // after, so the first block played already has a mixer.
        SDL_LockAudioDevice(device_);
        mixer_ = std::move(mixer);
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return {};
    }

private:
    static void SDLCALL callback(void* userdata, Uint8* stream, int length) {
        static_cast<SdlOutput*>(userdata)->fill(stream, static_cast<std::size_t>(length));
    }

    void fill(Uint8* stream, std::size_t length) {
        const std::size_t sample_bytes = SDL_AUDIO_BITSIZE(spec_.format) / 8;
        // Silence is written as the format's own byte, which is not 0 for unsigned samples.
        if (mixer_ == nullptr || sample_bytes == 0) {
            std::memset(stream, spec_.silence, length);
            return;
        }
        std::size_t samples = length / sample_bytes;
        // A request larger than the buffer is served in pieces. The buffer holds a multiple of the
        // channel count, so a full piece ends on a frame boundary.
        while (samples > 0) {
            const std::size_t n = std::min(samples, buffer_.size());
            mixer_->render(std::span<float>(buffer_.data(), n));
            convert(buffer_.data(), stream, n, spec_.format);
            stream += n * sample_bytes;
            samples -= n;
        }
    }

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::vector<float> buffer_;
    std::shared_ptr<engine::system::OutputMixer> mixer_;
};

}  // namespace

std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError>
open_default_output() {
    // A failed start returns before any SdlOutput exists, so its destructor does not quit a
    // subsystem that was never started.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::unexpected(common::TextError(SDL_GetError()));
    auto output = std::make_unique<SdlOutput>();  // quits the subsystem again when dropped
    if (auto opened = output->open(); !opened) return std::unexpected(opened.error());
    return output;
}

}  // namespace platform::sdl_audio
