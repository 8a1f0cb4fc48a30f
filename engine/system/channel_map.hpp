#pragma once
// Conversion of interleaved frames from one channel count to another: the same count passes
// through unchanged, mono is duplicated to the front pair, anything goes to mono as the average,
// and channels beyond the target's are folded at half level into its front pair (centre and LFE
// to both sides, later pairs to their own side).

#include <cstddef>
#include <vector>

namespace engine::system {

class ChannelMap {
public:
    ChannelMap(unsigned from, unsigned to);

    bool identity() const { return from_ == to_; }
    unsigned from() const { return from_; }
    unsigned to() const { return to_; }

    // Writes `frames` frames of `to` channels from `frames` frames of `from` channels. `in` and
    // `out` must not overlap.
    void apply(const float* in, float* out, std::size_t frames) const;

private:
    unsigned from_;
    unsigned to_;
    std::vector<float> gains_;  // to_ rows of from_ gains, used for the general case
};

}  // namespace engine::system
