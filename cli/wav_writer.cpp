/*
 * Collects samples into chunks and passes them to a writing thread. push() fills filling_,
 * hand_over() moves a full chunk to queued_, and write_queued() appends it to the file and returns
 * the emptied string through spare_. The mutex guards the queue, the spares, closing_ and error_
 * while the thread runs, and changed_ signals both new chunks and freed room. Without a thread,
 * hand_over() writes directly through store(). A write error is only remembered, and finish()
 * reports it after joining the thread.
 */
#include "cli/wav_writer.hpp"

#include <bit>
#include <cstring>
#include <system_error>

#include "common/frame_rate.hpp"

namespace cli {

namespace {

static_assert(std::endian::native == std::endian::little, "WAV data is written as it is in memory");

// 12 bytes of RIFF and WAVE, 26 for the "fmt " chunk, 12 for "fact" and 8 for the start of "data".
constexpr std::size_t header_bytes = 58;
// Samples are handed to the writing thread in chunks of this size, at most `max_queued` at a time.
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;
constexpr std::size_t max_queued = 16;

void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The RIFF header of 32-bit float stereo at 44100 Hz for `frames` frames (at most max_frames).
std::string wav_header(std::uint64_t frames) {
    std::string bytes(header_bytes, '\0');
    const auto data = static_cast<std::uint32_t>(frames * 8);
    std::memcpy(bytes.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: one frame has 8 bytes of data, giving 50 + 8
    // = 58. The 50 is also what max_frames sets aside to keep this sum within 32 bits.
    put_u32(bytes, 4, static_cast<std::uint32_t>(header_bytes - 8) + data);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put_u32(bytes, 16, 18);
    put_u16(bytes, 20, 3);  // WAVE_FORMAT_IEEE_FLOAT
    put_u16(bytes, 22, 2);
    put_u32(bytes, 24, common::frame_rate);
    put_u32(bytes, 28, common::frame_rate * 8);
    put_u16(bytes, 32, 8);
    put_u16(bytes, 34, 32);
    put_u16(bytes, 36, 0);
    std::memcpy(bytes.data() + 38, "fact", 4);
    put_u32(bytes, 42, 4);
    put_u32(bytes, 46, static_cast<std::uint32_t>(frames));
    std::memcpy(bytes.data() + 50, "data", 4);
    put_u32(bytes, 54, data);
    return bytes;
}

}  // namespace

std::expected<std::unique_ptr<WavWriter>, filekeep::IoError> WavWriter::open(
    const std::filesystem::path& path) {
    auto file = filekeep::AtomicWriter::open(path);
    if (!file) return std::unexpected(file.error());
    // Room for the header, filled in once the length is known.
    if (auto written = file->append(std::string(header_bytes, '\0')); !written)
        return std::unexpected(written.error());
    return std::unique_ptr<WavWriter>(new WavWriter(std::move(*file)));
}

WavWriter::WavWriter(filekeep::AtomicWriter file) : file_(std::move(file)) {
    filling_.reserve(chunk_bytes);
    try {
        // The thread uses the other members at once, so thread_ has to stay the last one declared:
        // members are initialized in that order.
        thread_ = std::thread([this] { write_queued(); });
    } catch (const std::system_error&) {
        // No thread to be had: push() writes on the caller's thread.
    }
}

WavWriter::~WavWriter() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queued_.clear();  // the file is discarded: no point writing the rest
    }
    changed_.notify_all();
    thread_.join();
}

void WavWriter::store(const std::string& chunk) {
    if (error_) return;
    if (auto written = file_.append(chunk); !written) error_ = written.error();
}

void WavWriter::write_queued() {
    bool failed = false;  // after a failure the rest is taken off the queue unwritten
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        // The queue is looked at before closing_, so chunks still waiting when finish() closes are
        // written first. The destructor empties the queue itself to skip them.
        if (queued_.empty()) return;  // closing, and everything written
        std::string chunk = std::move(queued_.front());
        queued_.pop_front();
        // The lock is released during the append, so that the caller can queue more chunks while
        // the disk is busy.
        lock.unlock();
        std::optional<filekeep::IoError> error;
        if (!failed) {
            if (auto written = file_.append(chunk); !written) error = written.error();
        }
        lock.lock();
        if (error) {
            error_ = std::move(error);
            failed = true;
        }
        // clear() keeps the string's capacity, which spares hand_over() a new allocation of a
        // whole chunk.
        chunk.clear();
        spare_.push_back(std::move(chunk));
        changed_.notify_all();
    }
}

void WavWriter::hand_over() {
    if (filling_.empty()) return;
    if (!thread_.joinable()) {
        store(filling_);
        filling_.clear();
        return;
    }
    std::unique_lock lock(mutex_);
    // After an error there is no reason to wait for room, as the thread only discards what it
    // takes.
    changed_.wait(lock, [this] { return queued_.size() < max_queued || error_; });
    queued_.push_back(std::move(filling_));
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = std::string();
        filling_.reserve(chunk_bytes);
    }
    lock.unlock();
    changed_.notify_all();
}

void WavWriter::push(std::span<const float> samples) {
    frames_ += samples.size() / 2;
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size_bytes();
    while (left > 0) {
        // With 1048568 bytes already collected, a push of 24 bytes adds 8, hands the full chunk
        // over and starts the next one with the other 16.
        const std::size_t taken = std::min(left, chunk_bytes - filling_.size());
        filling_.append(bytes, taken);
        bytes += taken;
        left -= taken;
        if (filling_.size() == chunk_bytes) hand_over();
    }
}

std::expected<void, filekeep::IoError> WavWriter::finish() {
    // The last chunk is usually not full, so push() has not handed it over.
    hand_over();
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        // Once joined, the thread no longer touches file_ or error_, so both are used below
        // without the lock.
        thread_.join();
    }
    if (error_) return std::unexpected(*error_);
    // Overwrites the zeros that open() put at the start, and must precede commit(), which puts the
    // file in place.
    if (auto written = file_.write_at(0, wav_header(frames_)); !written) return written;
    return file_.commit();
}

}  // namespace cli
