#include "platform/resample/variable_resampler.hpp"

#include <samplerate.h>

#include <algorithm>

namespace platform::resample {

struct VariableResampler::State {
    SRC_STATE* src = nullptr;
    engine::system::RateConverterInput* input = nullptr;
    unsigned channels = 0;
    bool ended = false;

    ~State() {
        if (src != nullptr) src_delete(src);
    }

    static long pull(void* context, float** data) {
        auto* self = static_cast<State*>(context);
        const float* frames = nullptr;
        const std::size_t count = self->input->supply(frames);
        if (count == 0) {
            // The converter's own placeholder stays: a null pointer, even with no frames, is an
            // error to it, and the tail of the input would never come out.
            self->ended = true;
            return 0;
        }
        // libsamplerate takes a non-const pointer but only reads through it.
        *data = const_cast<float*>(frames);
        return static_cast<long>(count);
    }
};

std::expected<VariableResampler, common::TextError> VariableResampler::create(
    unsigned channels, engine::system::RateConverterInput& input) {
    if (channels == 0) return std::unexpected(common::TextError("no channels to resample"));
    auto state = std::make_unique<State>();
    state->input = &input;
    state->channels = channels;
    int error = 0;
    state->src = src_callback_new(&State::pull, SRC_SINC_MEDIUM_QUALITY, static_cast<int>(channels),
                                  &error, state.get());
    if (state->src == nullptr) return std::unexpected(common::TextError(src_strerror(error)));
    return VariableResampler(std::move(state));
}

VariableResampler::VariableResampler(std::unique_ptr<State> state) : state_(std::move(state)) {}
VariableResampler::VariableResampler(VariableResampler&& other) noexcept = default;
VariableResampler& VariableResampler::operator=(VariableResampler&& other) noexcept = default;
VariableResampler::~VariableResampler() = default;

double VariableResampler::clamp_ratio(double ratio) {
    if (!(ratio >= min_ratio)) return min_ratio;  // also NaN
    return std::min(ratio, max_ratio);
}

double VariableResampler::reach(double ratio) {
    // The medium sinc filter spans 45 input frames either side at ratios from 1 up; a margin
    // over that keeps callers safe from a slightly longer filter.
    constexpr double filter_half_length = 64.0;
    return filter_half_length / std::min(clamp_ratio(ratio), 1.0);
}

std::size_t VariableResampler::read(double ratio, std::span<float> out) {
    ratio = clamp_ratio(ratio);
    const long frames = static_cast<long>(out.size() / state_->channels);
    if (frames == 0) return 0;
    // Without this the converter would glide from the previous ratio over the read, and where
    // the output stands in the input would depend on how the read was split.
    src_set_ratio(state_->src, ratio);
    const long got = src_callback_read(state_->src, ratio, frames, out.data());
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void VariableResampler::reset() {
    src_reset(state_->src);
    state_->ended = false;
}

namespace {

class SincConverters final : public engine::system::RateConverterFactory {
public:
    std::expected<std::unique_ptr<engine::system::RateConverter>, common::TextError> create(
        unsigned channels, engine::system::RateConverterInput& input) const override {
        auto made = VariableResampler::create(channels, input);
        if (!made) return std::unexpected(made.error());
        return std::make_unique<VariableResampler>(std::move(*made));
    }
    double min_ratio() const override { return VariableResampler::min_ratio; }
    double clamp_ratio(double ratio) const override {
        return VariableResampler::clamp_ratio(ratio);
    }
    double reach(double ratio) const override { return VariableResampler::reach(ratio); }
};

}  // namespace

std::shared_ptr<const engine::system::RateConverterFactory> converters() {
    static const auto shared = std::make_shared<const SincConverters>();
    return shared;
}

}  // namespace platform::resample
