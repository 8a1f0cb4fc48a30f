// Fuzz target: any bytes handed to the audio file decoder as a file (a WAV, FLAC, Ogg, MP3, ...
// or something that only looks like one). Opening either fails with a message or gives a stream
// of whole frames with a channel count and a rate; the stream decodes to its end, seeks, and
// decodes as the sampler loads it (one channel at the engine's rate), none of which may crash,
// hang or allocate without bound.

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "platform/decode/decoder.hpp"
#include "platform/decode/file_samples.hpp"

namespace {

// The input as a file that lives in memory; closed when done.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : fd_(memfd_create("fuzz-audio", 0)) {
        if (fd_ < 0) fuzz::fail("memfd_create failed");
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t wrote = ::write(fd_, bytes.data() + at, bytes.size() - at);
            if (wrote <= 0) fuzz::fail("writing the memory file failed");
            at += static_cast<std::size_t>(wrote);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// Samples read per stream, whatever the file claims: the work per input stays bounded.
constexpr std::size_t max_samples = std::size_t{1} << 22;

// Reads the stream to its end (or the bound); every fill gives whole frames.
void drain(platform::decode::Decoder& decoder, std::string_view input) {
    const unsigned channels = decoder.channels();
    std::vector<float> block(std::size_t{1021} * channels);
    for (std::size_t read = 0; read < max_samples;) {
        const std::size_t got = decoder.fill(block);
        if (got % channels != 0) fuzz::fail("a fill of part of a frame", input);
        read += got;
        if (got < block.size()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const MemoryFile file(input);
    auto decoder = platform::decode::Decoder::try_create(file.path());
    if (!decoder) {
        if (decoder.error().message().empty()) fuzz::fail("an open error without a message");
        return 0;
    }
    if ((*decoder)->channels() == 0 || (*decoder)->sample_rate() == 0)
        fuzz::fail("a stream without channels or rate");
    drain(**decoder, input);

    // Back to the middle (or a little way in when the length is unknown), and on from there.
    const auto total = (*decoder)->total_duration();
    const common::Duration middle =
        total ? *total / 2 : common::Duration(std::chrono::milliseconds(100));
    if (auto sought = (*decoder)->try_seek(middle); sought) {
        drain(**decoder, input);
    } else if (sought.error().message().empty()) {
        fuzz::fail("a seek error without a message");
    }

    // As a sampler loads its file.
    const auto mono = platform::decode::FileSamples().load(file.path());
    if (!mono && mono.error().message().empty()) fuzz::fail("a load error without a message");
    return 0;
}
