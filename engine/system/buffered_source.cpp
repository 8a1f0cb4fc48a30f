#include "engine/system/buffered_source.hpp"

#include <algorithm>
#include <chrono>

namespace engine::system {

namespace {

constexpr std::size_t chunk_frames = 1024;
// How long an idle producer sleeps before it looks at the ring again. The ring holds far more.
constexpr auto producer_poll = std::chrono::milliseconds(5);

std::size_t ring_samples(unsigned channels, unsigned rate) {
    // Half a second, and never less than a few chunks.
    return std::max<std::size_t>(static_cast<std::size_t>(rate) / 2, 4 * chunk_frames) * channels;
}

}  // namespace

BufferedSource::BufferedSource(std::unique_ptr<SampleSource> inner, Underrun underrun)
    : inner_(std::move(inner)),
      underrun_(underrun),
      channels_(std::max(1u, inner_->channels())),
      sample_rate_(inner_->sample_rate()),
      total_(inner_->total_duration()),
      ring_(ring_samples(channels_, sample_rate_)),
      chunk_(chunk_frames * channels_),
      prefill_samples_(ring_.capacity() / 2) {
    {
        std::lock_guard lock(inner_mutex_);
        prefill();
    }
    producer_ = std::thread([this] { produce(); });
}

BufferedSource::~BufferedSource() {
    {
        std::lock_guard lock(inner_mutex_);
        quit_.store(true);
    }
    wake_producer_.notify_all();
    producer_.join();
}

void BufferedSource::pump() {
    const std::size_t got = inner_->fill(chunk_);
    const std::size_t whole = got - got % channels_;
    ring_.write(chunk_.data(), whole);
    if (whole < chunk_.size()) ended_.store(true, std::memory_order_release);
    data_ready_.notify_all();
}

void BufferedSource::prefill() {
    while (!ended_.load() && ring_.readable() < prefill_samples_ &&
           ring_.writable() >= chunk_.size())
        pump();
}

void BufferedSource::produce() {
    std::unique_lock lock(inner_mutex_);
    while (!quit_.load()) {
        if (ended_.load() || ring_.writable() < chunk_.size()) {
            wake_producer_.wait_for(lock, producer_poll);
            continue;
        }
        try {
            pump();
        } catch (...) {
            // Nothing may leave the thread; a decoder that runs out of memory ends its file
            // where it stopped.
            ended_.store(true, std::memory_order_release);
            data_ready_.notify_all();
        }
    }
}

std::size_t BufferedSource::fill(std::span<float> out) {
    const std::size_t want = out.size() - out.size() % channels_;
    std::size_t done = 0;
    for (;;) {
        // The end flag is read before the ring: once it is seen, every sample is in the ring.
        const bool ended = ended_.load(std::memory_order_acquire);
        done += ring_.read(out.data() + done, want - done);
        if (done == want || ended) return done;
        if (underrun_ == Underrun::Silence) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(done),
                      out.begin() + static_cast<std::ptrdiff_t>(want), 0.0f);
            return want;
        }
        wake_producer_.notify_one();
        std::unique_lock lock(data_mutex_);
        data_ready_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

std::expected<void, common::TextError> BufferedSource::try_seek(common::Duration position) {
    // The producer is idle while this lock is held, and the caller does not run `fill` now.
    std::lock_guard lock(inner_mutex_);
    auto result = inner_->try_seek(position);
    if (!result) return result;
    ring_.clear();
    ended_.store(false);
    prefill();
    return {};
}

}  // namespace engine::system
