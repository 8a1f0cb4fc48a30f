/*
 * Turns a pitch and a sample file into a buffer of played frames. A zone is picked for the pitch,
 * its path is resolved against a base directory, the decoded file comes from the cache or the
 * loader, and its samples are then read at a rate under a volume curve and a gain. Each output
 * frame is computed from its own index alone, so no read position is carried from one call to the
 * next.
 */
#include "engine/track/player/sampler.hpp"

#include <cmath>

#include "common/frame_rate.hpp"

namespace track::player {
namespace {

// Measured for a pitch outside the zone: for a zone from 60 to 72, pitch 75 gives min(15, 3) = 3.
// A NaN pitch gives NaN.
float edge_distance(const song::sound::SampleZone& zone, float pitch) {
    return std::min(std::fabs(zone.low - pitch), std::fabs(zone.high - pitch));
}

}  // namespace

const song::sound::SampleZone* select_zone(std::span<const song::sound::SampleZone> zones,
                                           float pitch) {
    // Where zones overlap, their order decides. A NaN pitch fails both comparisons and goes on to
    // the nearest-edge search.
    for (const song::sound::SampleZone& zone : zones)
        if (zone.low <= pitch && pitch <= zone.high) return &zone;
    const song::sound::SampleZone* nearest = nullptr;
    // Not compared before it is set: the null test takes the first zone outright.
    float best = 0;
    for (const song::sound::SampleZone& zone : zones) {
        const float distance = edge_distance(zone, pitch);
        // A NaN distance never wins over a number; the first zone stands until one does.
        if (nearest == nullptr || distance < best || (best != best && distance == distance)) {
            nearest = &zone;
            best = distance;
        }
    }
    return nearest;
}

std::filesystem::path resolve_path(const std::optional<std::filesystem::path>& base,
                                   const std::string& path) {
    std::filesystem::path file(path);
    if (file.is_absolute() || !base) return file;
    return *base / file;
}

std::expected<SampleData, PlayerError> load_sample(SampleCache& cache,
                                                   const engine::system::SampleLoader& loader,
                                                   const std::filesystem::path& path) {
    const std::string key = path.string();
    if (auto hit = cache.find(key); hit != cache.end()) return hit->second;
    auto loaded = loader.load(path);
    if (!loaded) {
        if (loaded.error().kind() == engine::system::SampleLoadError::Kind::Open)
            return std::unexpected(PlayerError::OpenAudio{key, loaded.error().message()});
        // Nothing is cached on either error, so a later call asks the loader again.
        return std::unexpected(PlayerError::DecodeAudio{key, loaded.error().message()});
    }
    SampleData data = std::make_shared<const std::vector<float>>(std::move(*loaded));
    cache.emplace(key, data);
    return data;
}

std::uint64_t resampled_length(std::size_t len, float rate) {
    // Written as a negated comparison so that a NaN rate gives 0 too.
    if (len == 0 || !(rate > 0.0f)) return 0;
    // 100 samples at rate 1.5 give floor(66.67) = 66 frames; 1 sample at rate 2 gives 0, raised to
    // 1 below.
    const std::uint64_t n = common::saturating_frames(std::floor(static_cast<float>(len) / rate));
    return n < 1 ? 1 : n;
}

std::vector<float> resample_with_volume(std::span<const float> samples, float rate,
                                        const std::vector<song::WavePoint>& volume_points,
                                        float gain, std::uint64_t max_frames) {
    const std::uint64_t n = resampled_length(samples.size(), rate);
    std::vector<float> out(static_cast<std::size_t>(std::min(n, max_frames)));
    resample_range(samples, rate, volume_points, gain, 0, out);
    return out;
}

void resample_range(std::span<const float> samples, float rate,
                    const std::vector<song::WavePoint>& volume_points, float gain,
                    std::uint64_t first, std::span<float> out) {
    const std::uint64_t n = resampled_length(samples.size(), rate);
    // The guard keeps the subtraction from wrapping when there are no samples.
    const std::size_t last = samples.size() - (samples.empty() ? 0 : 1);
    const bool constant = volume_points.size() <= 1;
    const float constant_volume = song::sample_envelope(volume_points, 0.0f);
    const auto total = static_cast<float>(n);
    for (std::size_t j = 0; j < out.size(); ++j) {
        const auto i = static_cast<std::size_t>(first + j);
        // The read position in double: as a float it would round to whole samples and coarser
        // after 2^24 and step out of tune. Its fraction, below 1, is exact enough as a float.
        const double p = static_cast<double>(i) * static_cast<double>(rate);
        // At rate 1.5, frame 3 reads position 4.5: k is 4 and the result lies halfway between
        // samples 4 and 5.
        const std::size_t k =
            std::min<std::uint64_t>(common::saturating_frames(std::floor(p)), last);
        float s = samples[k];
        if (k + 1 < samples.size())
            s = samples[k] +
                (samples[k + 1] - samples[k]) * static_cast<float>(p - static_cast<double>(k));
        const float volume =
            constant ? constant_volume
                     : song::sample_envelope(volume_points, static_cast<float>(i) / total);
        out[j] = s * volume * gain;
    }
}

}  // namespace track::player
