/*
 * Gives tests real files on disk to load. A test holds a TempDir, fills it through write() or by
 * passing a path built with operator/ to write_wav, and hands the returned path to the App. The
 * files last only as long as the TempDir, so it must outlive whatever reads them.
 */
#pragma once
// Temporary folders and small WAV files for the player's tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace app::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("tallowhorn-app-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned. An existing file is replaced.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// A 16-bit stereo PCM WAV file of `seconds` of silence at 44100 Hz.
inline std::filesystem::path write_wav(const std::filesystem::path& path, double seconds) {
    const std::uint32_t rate = 44100, channels = 2, bytes_per_sample = 2;
    // A part of a frame is cut off; 0.5 seconds gives 22050 frames and 88200 bytes of data.
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t data = frames * channels * bytes_per_sample;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 remaining header bytes plus the samples.
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * bytes_per_sample);
    u16(channels * bytes_per_sample);
    u16(16);
    out.write("data", 4);
    u32(data);
    const std::string silence(data, '\0');
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    return path;
}

}  // namespace app::testing
