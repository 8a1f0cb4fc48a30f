#pragma once
// Sampler sounds: choosing the zone of a pitch, finding its audio file and loading it through
// the sample loader (once per path and render), and resampling it with a gain curve.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/song/curve.hpp"
#include "engine/song/sound.hpp"
#include "engine/system/sample_loader.hpp"
#include "engine/track/player/player_error.hpp"

namespace track::player {

// Loaded mono samples at the engine's frame rate, shared read-only by every note that plays them.
using SampleData = std::shared_ptr<const std::vector<float>>;

// Loaded files of one render, by path text.
using SampleCache = std::map<std::string, SampleData, std::less<>>;

// The first zone whose range holds the pitch; else the zone whose nearer edge is closest (the
// earlier one on a tie); null for no zones.
const song::sound::SampleZone* select_zone(std::span<const song::sound::SampleZone> zones,
                                           float pitch);

// The path as it is when it is absolute or there is no base directory, else joined to the base.
std::filesystem::path resolve_path(const std::optional<std::filesystem::path>& base,
                                   const std::string& path);

// The file's samples from the cache, or loaded by `loader` and cached. Fails with "could not open
// audio file" or "could not decode audio file" and the loader's reason.
std::expected<SampleData, PlayerError> load_sample(SampleCache& cache,
                                                   const engine::system::SampleLoader& loader,
                                                   const std::filesystem::path& path);

// Frames `resample_with_volume` makes: max(1, floor(len / rate)), saturated; 0 for no samples or
// a rate that is not above 0.
std::uint64_t resampled_length(std::size_t len, float rate);

// The samples played at `rate` (linear interpolation, the last sample held), each output frame i
// of n (`resampled_length`) scaled by the volume curve at i / n and by `gain`. Only the first
// `max_frames` frames are made when that is fewer (a note cut by a loop).
std::vector<float> resample_with_volume(std::span<const float> samples, float rate,
                                        const std::vector<song::WavePoint>& volume_points,
                                        float gain, std::uint64_t max_frames = UINT64_MAX);

// Frames first .. first + out.size() - 1 of what `resample_with_volume` makes, the same samples
// for any split of its frames. They must lie within its `resampled_length`.
void resample_range(std::span<const float> samples, float rate,
                    const std::vector<song::WavePoint>& volume_points, float gain,
                    std::uint64_t first, std::span<float> out);

}  // namespace track::player
