/*
 * Feeds successive blocks through one libsamplerate converter and trims or pads the end so that
 * the whole stream comes out at its exact length. The filter's history and the running frame
 * counts live in State and carry over from one convert call to the next, so blocks must arrive in
 * stream order. Output passes through a fixed scratch block before it is appended to the caller's
 * vector.
 */
#include "platform/resample/fixed_resampler.hpp"

#include <samplerate.h>

#include <cmath>
#include <cstdint>

namespace platform::resample {

struct FixedResampler::State {
    SRC_STATE* src = nullptr;
    unsigned channels = 0;
    double ratio = 1.0;
    // Totals over the whole stream in frames, not samples; frames_out counts what was kept after
    // trimming.
    std::uint64_t frames_in = 0;
    std::uint64_t frames_out = 0;
    std::vector<float> scratch;

    ~State() {
        if (src != nullptr) src_delete(src);
    }
};

std::expected<FixedResampler, common::TextError> FixedResampler::create(unsigned channels,
                                                                        unsigned from_rate,
                                                                        unsigned to_rate) {
    if (channels == 0) return std::unexpected(common::TextError("no channels to resample"));
    if (from_rate == 0 || to_rate == 0)
        return std::unexpected(common::TextError("a sample rate of 0 cannot be resampled"));
    const double ratio = static_cast<double>(to_rate) / from_rate;
    if (src_is_valid_ratio(ratio) == 0)
        return std::unexpected(common::TextError("resampling ratio out of range"));
    auto state = std::make_unique<State>();
    int error = 0;
    state->src = src_new(SRC_SINC_BEST_QUALITY, static_cast<int>(channels), &error);
    // An early return here is fine for State's destructor, which skips a null converter.
    if (state->src == nullptr) return std::unexpected(common::TextError(src_strerror(error)));
    state->channels = channels;
    state->ratio = ratio;
    // Room for 4096 frames per round; longer output simply takes more rounds of the loop in
    // convert.
    state->scratch.resize(std::size_t{4096} * channels);
    return FixedResampler(std::move(state));
}

FixedResampler::FixedResampler(std::unique_ptr<State> state) : state_(std::move(state)) {}
FixedResampler::FixedResampler(FixedResampler&& other) noexcept = default;
FixedResampler& FixedResampler::operator=(FixedResampler&& other) noexcept = default;
FixedResampler::~FixedResampler() = default;

std::expected<void, common::TextError> FixedResampler::convert(std::span<const float> in, bool last,
                                                               std::vector<float>& out) {
    State& s = *state_;
    const std::size_t channels = s.channels;
    s.frames_in += in.size() / channels;
    // The converter's flush gives a little more or less than the exact length: the stream is cut
    // or padded to it.
    const auto wanted =
        static_cast<std::uint64_t>(std::llround(static_cast<double>(s.frames_in) * s.ratio));
    SRC_DATA data{};
    data.src_ratio = s.ratio;
    data.end_of_input = last ? 1 : 0;
    const float* next = in.data();
    long left = static_cast<long>(in.size() / channels);
    for (;;) {
        data.data_in = next;
        data.input_frames = left;
        data.data_out = s.scratch.data();
        data.output_frames = static_cast<long>(s.scratch.size() / channels);
        if (const int error = src_process(s.src, &data); error != 0)
            return std::unexpected(common::TextError(src_strerror(error)));
        // The converter may take only part of the input, so both the pointer and the count move by
        // what it used, the pointer in samples.
        next += data.input_frames_used * static_cast<long>(channels);
        left -= data.input_frames_used;
        std::uint64_t gen = static_cast<std::uint64_t>(data.output_frames_gen);
        // With 1088 wanted and 1000 already out, a final block of 100 frames is cut to 88, and
        // later ones to 0.
        if (last && s.frames_out + gen > wanted)
            gen = s.frames_out < wanted ? wanted - s.frames_out : 0;
        out.insert(out.end(), s.scratch.begin(),
                   s.scratch.begin() + static_cast<std::ptrdiff_t>(gen * channels));
        s.frames_out += gen;
        // Input used up is not enough to stop, as a full scratch block may have left more output
        // waiting. The test uses the converter's own count, since the trimmed one can be 0
        // earlier.
        if (left == 0 && data.output_frames_gen == 0) break;
    }
    if (last && s.frames_out < wanted) {
        out.resize(out.size() + static_cast<std::size_t>(wanted - s.frames_out) * channels, 0.0f);
        s.frames_out = wanted;
    }
    return {};
}

}  // namespace platform::resample
