#include "cli/audio_writer.hpp"

#include <algorithm>
#include <new>
#include <system_error>

#include "common/frame_rate.hpp"

namespace cli {

// The temporary file as the encoder's destination; the first failure is kept to be reported as
// the file's own error rather than as the encoder's view of it.
class AudioWriter::Sink final : public platform::encode::ByteSink {
public:
    explicit Sink(filekeep::AtomicWriter file) : file_(std::move(file)) {}

    bool write_at(std::uint64_t offset, std::string_view bytes) override {
        if (error_) return false;
        if (auto written = file_.write_at(offset, bytes); !written) {
            error_ = written.error();
            return false;
        }
        return true;
    }
    const std::optional<filekeep::IoError>& error() const { return error_; }
    filekeep::AtomicWriter& file() { return file_; }

private:
    filekeep::AtomicWriter file_;
    std::optional<filekeep::IoError> error_;
};

std::expected<std::unique_ptr<AudioWriter>, common::AnyError> AudioWriter::open(
    const std::filesystem::path& path, platform::encode::AudioFormat format, bool threaded) {
    auto file = filekeep::AtomicWriter::open(path);
    if (!file) return std::unexpected(common::AnyError(file.error()));
    auto sink = std::make_unique<Sink>(std::move(*file));
    auto encoder = platform::encode::AudioFileWriter::open(*sink, format, common::frame_rate, 2);
    if (!encoder) {
        if (sink->error()) return std::unexpected(common::AnyError(*sink->error()));
        return std::unexpected(common::AnyError(encoder.error()));
    }
    return std::unique_ptr<AudioWriter>(
        new AudioWriter(std::move(sink), std::move(*encoder), threaded));
}

AudioWriter::AudioWriter(std::unique_ptr<Sink> sink, platform::encode::AudioFileWriter encoder,
                         bool threaded)
    : sink_(std::move(sink)), encoder_(std::move(encoder)) {
    filling_.reserve(2 * chunk_frames);
    if (!threaded) return;
    try {
        thread_ = std::thread([this] { encode_queued(); });
    } catch (const std::system_error&) {
        // No thread to be had: push() encodes on the caller's thread.
    }
}

AudioWriter::~AudioWriter() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queued_.clear();  // the file is discarded: no point encoding the rest
    }
    changed_.notify_all();
    thread_.join();
}

common::AnyError AudioWriter::failure(const platform::encode::EncodeError& error) const {
    if (sink_->error()) return common::AnyError(*sink_->error());
    return common::AnyError(error);
}

std::optional<common::AnyError> AudioWriter::encode_failure(const std::vector<float>& chunk) {
    // On the writing thread nothing may escape: running out of memory is this file's failure.
    try {
        if (auto written = encoder_.write(chunk); !written) return failure(written.error());
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return common::AnyError(common::TextError("out of memory"));
    }
}

void AudioWriter::encode(const std::vector<float>& chunk) {
    if (!error_) error_ = encode_failure(chunk);
}

void AudioWriter::encode_queued() {
    try {
        encode_loop();
    } catch (...) {
        // Nothing may leave the thread. What could throw here is running out of memory, so the
        // file fails without a message to allocate; the rest of the queue is dropped, and the
        // mixing loop is released.
        {
            std::lock_guard lock(mutex_);
            thread_failed_ = true;
            queued_.clear();
        }
        changed_.notify_all();
    }
}

void AudioWriter::encode_loop() {
    bool failed = false;  // after a failure the rest is taken off the queue unencoded
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        if (queued_.empty()) return;  // closing, and everything encoded
        std::vector<float> chunk = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        std::optional<common::AnyError> error;
        if (!failed) error = encode_failure(chunk);
        lock.lock();
        if (error) {
            error_ = std::move(error);
            failed = true;
        }
        chunk.clear();
        try {
            spare_.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
            // Kept only for its capacity: without room to keep it, it goes.
        }
        changed_.notify_all();
    }
}

void AudioWriter::hand_over() {
    if (filling_.empty()) return;
    if (!thread_.joinable()) {
        encode(filling_);
        filling_.clear();
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < max_queued || error_ || thread_failed_; });
    if (thread_failed_) {
        filling_.clear();
        return;
    }
    queued_.push_back(std::move(filling_));
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = std::vector<float>();
        filling_.reserve(2 * chunk_frames);
    }
    lock.unlock();
    changed_.notify_all();
}

void AudioWriter::push(std::span<const float> samples) {
    frames_ += samples.size() / 2;
    while (!samples.empty()) {
        const std::size_t taken = std::min(samples.size(), 2 * chunk_frames - filling_.size());
        filling_.insert(filling_.end(), samples.begin(),
                        samples.begin() + static_cast<std::ptrdiff_t>(taken));
        samples = samples.subspan(taken);
        if (filling_.size() == 2 * chunk_frames) hand_over();
    }
}

void AudioWriter::push_silence(std::uint64_t frames) {
    frames_ += frames;
    std::uint64_t left = 2 * frames;
    while (left > 0) {
        const auto taken = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, 2 * chunk_frames - filling_.size()));
        filling_.resize(filling_.size() + taken, 0.0f);
        left -= taken;
        if (filling_.size() == 2 * chunk_frames) hand_over();
    }
}

std::expected<void, common::AnyError> AudioWriter::finish() {
    hand_over();
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    if (error_) return std::unexpected(*error_);
    if (thread_failed_)
        return std::unexpected(common::AnyError(common::TextError("out of memory")));
    if (auto finished = encoder_.finish(); !finished)
        return std::unexpected(failure(finished.error()));
    if (auto synced = sink_->file().sync(); !synced)
        return std::unexpected(common::AnyError(synced.error()));
    return {};
}

std::expected<void, common::AnyError> AudioWriter::commit() {
    if (auto committed = sink_->file().commit(); !committed)
        return std::unexpected(common::AnyError(committed.error()));
    return {};
}

}  // namespace cli
