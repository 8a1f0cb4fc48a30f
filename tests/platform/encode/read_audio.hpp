/*
 * Both entry points, one for a path and one for bytes held in memory, open the audio through
 * libsndfile and hand the open handle to one shared loop. That loop drains it block by block into
 * an interleaved float vector and closes it. A failed open comes back as a default value with zero
 * channels and no samples, so a caller can tell it by the channel count. The RMS helper works on
 * such a vector and a frame range.
 */
#pragma once
// Reads an audio file back through libsndfile as floats: what a listener's player would get.

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace encode_test {

struct Decoded {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    // Without the guard a failed open would divide by zero. 9600 samples in 2 channels are 4800
    // frames.
    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// Takes over the open handle and closes it, so the caller must not use it afterwards.
inline Decoded read_sndfile(SNDFILE* file, const SF_INFO& info) {
    Decoded decoded{info.samplerate, info.channels, {}};
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    for (;;) {
        // Counts are in frames, not samples, hence the block of 4096 times the channels; a short
        // last read appends only its own part.
        const sf_count_t got = sf_readf_float(file, block.data(), 4096);
        if (got <= 0) break;
        decoded.samples.insert(decoded.samples.end(), block.begin(),
                               block.begin() + got * info.channels);
    }
    sf_close(file);
    return decoded;
}

// The file at `path`; no channels when libsndfile cannot open it.
inline Decoded read_audio_file(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    return read_sndfile(file, info);
}

// A file held in memory.
inline Decoded read_audio_bytes(const std::string& bytes) {
    struct Memory {
        const std::string* bytes;
        sf_count_t position = 0;
    } memory{&bytes};
    SF_VIRTUAL_IO io{
        [](void* m) -> sf_count_t {
            return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes->size());
        },
        [](sf_count_t offset, int whence, void* m) -> sf_count_t {
            auto& mem = *static_cast<Memory*>(m);
            const sf_count_t base = whence == SEEK_SET ? 0
                                    : whence == SEEK_CUR
                                        ? mem.position
                                        : static_cast<sf_count_t>(mem.bytes->size());
            mem.position = base + offset;
            return mem.position;
        },
        [](void* out, sf_count_t count, void* m) -> sf_count_t {
            auto& mem = *static_cast<Memory*>(m);
            const auto size = static_cast<sf_count_t>(mem.bytes->size());
            // Cuts a read at the end: at position 90 of 100 bytes, a request for 20 gives 10, and
            // one past the end gives 0.
            const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - mem.position));
            std::memcpy(out, mem.bytes->data() + mem.position, static_cast<std::size_t>(n));
            mem.position += n;
            return n;
        },
        [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](void* m) -> sf_count_t { return static_cast<Memory*>(m)->position; },
    };
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) return {};
    return read_sndfile(file, info);
}

// Root mean square of one channel over frames [first, last).
inline double channel_rms(const std::vector<float>& samples, int channels, int channel,
                          std::size_t first, std::size_t last) {
    double sum = 0;
    for (std::size_t f = first; f < last; ++f) {
        const double x = samples[f * channels + channel];
        sum += x * x;
    }
    // An empty range gives 0 instead of dividing by zero.
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

}  // namespace encode_test
