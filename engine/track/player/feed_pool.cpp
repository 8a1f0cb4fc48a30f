#include "engine/track/player/feed_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <utility>

namespace track::player {
namespace {

std::atomic<std::size_t> block_frames_setting{StreamSettings{}.block_frames};
std::atomic<bool> whole_buffers_setting{false};

// How long an idle worker sleeps before it looks again without being woken.
constexpr auto idle_wait = std::chrono::milliseconds(20);
// How long a waiting caller sleeps at most between looks.
constexpr auto await_wait = std::chrono::milliseconds(5);

}  // namespace

StreamSettings stream_settings() {
    return StreamSettings{block_frames_setting.load(std::memory_order_relaxed),
                          whole_buffers_setting.load(std::memory_order_relaxed)};
}

void set_stream_settings(StreamSettings settings) {
    block_frames_setting.store(std::max<std::size_t>(1, settings.block_frames),
                               std::memory_order_relaxed);
    whole_buffers_setting.store(settings.whole_buffers, std::memory_order_relaxed);
}

FeedPool::FeedPool(std::size_t workers) {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

FeedPool::~FeedPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

FeedPool& FeedPool::shared() {
    // Never destroyed: a mixer may still read its feeds while the process exits.
    static FeedPool* const pool = new FeedPool(std::max(1u, std::thread::hardware_concurrency()));
    return *pool;
}

void FeedPool::wake_hook(void* pool) {
    static_cast<FeedPool*>(pool)->wake();
}

void FeedPool::add(std::vector<std::unique_ptr<FeedProducer>> producers) {
    {
        std::lock_guard lock(mutex_);
        for (std::unique_ptr<FeedProducer>& producer : producers) {
            producer->feed()->set_wake(&FeedPool::wake_hook, this);
            entries_.push_back(std::make_unique<Entry>(Entry{std::move(producer), false}));
        }
    }
    wanted_.notify_all();
}

void FeedPool::wake() {
    // Taking the lock first orders this wake after any look a worker is making: without it, a
    // worker that has just found every feed full misses the wake and sleeps its whole idle wait,
    // though the reader has since released blocks.
    { std::lock_guard lock(mutex_); }
    wanted_.notify_all();
}

std::size_t FeedPool::producer_count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::uint64_t FeedPool::lead_frames() const {
    std::lock_guard lock(mutex_);
    return lead_locked();
}

std::uint64_t FeedPool::lead_locked() const {
    const std::uint64_t floor = min_lead_blocks * stream_settings().block_frames;
    const std::uint64_t share = total_lead / std::max<std::size_t>(1, entries_.size());
    // No more than the ring holds, with room for blocks a seek has left behind.
    const std::uint64_t ring = (mixer::LayerFeed::capacity / 2) * stream_settings().block_frames;
    return std::min(ring, std::max(floor, std::min(max_lead, share)));
}

void FeedPool::set_scouting(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds,
                            bool scouting) {
    {
        std::lock_guard lock(mutex_);
        for (const std::unique_ptr<Entry>& entry : entries_) {
            if (std::ranges::find(feeds, entry->producer->feed()) != feeds.end())
                entry->producer->set_scouting(scouting);
        }
    }
    wanted_.notify_all();
}

FeedPool::Entry* FeedPool::pick(bool& scout) {
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& entry) {
        return !entry->busy && entry->producer->orphaned();
    });
    const std::uint64_t lead = lead_locked();
    Entry* best = nullptr;
    std::uint64_t least = lead;
    for (const std::unique_ptr<Entry>& entry : entries_) {
        if (entry->busy) continue;
        const std::optional<std::uint64_t> ahead = entry->producer->refresh();
        if (ahead && *ahead < least && !entry->producer->full()) {
            least = *ahead;
            best = entry.get();
        }
    }
    scout = false;
    if (best != nullptr || awaiting_ > 0) return best;
    for (const std::unique_ptr<Entry>& entry : entries_) {
        if (!entry->busy && entry->producer->wants_scout()) {
            scout = true;
            return entry.get();
        }
    }
    return nullptr;
}

void FeedPool::run_step(std::unique_lock<std::mutex>& lock, Entry& entry, bool scout) {
    entry.busy = true;
    lock.unlock();
    bool failed = false;
    try {
        if (scout)
            entry.producer->scout();
        else
            entry.producer->step();
    } catch (...) {
        // Out of memory and the like: the slot plays silence from here rather than stop the mix.
        failed = true;
    }
    lock.lock();
    // A scout that fails costs only the checkpoints it would have laid.
    if (failed && scout) entry.producer->set_scouting(false);
    if (failed && !scout) entry.producer->give_up();
    entry.busy = false;
    published_.notify_all();
}

void FeedPool::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        bool scout = false;
        if (Entry* entry = pick(scout)) {
            run_step(lock, *entry, scout);
            continue;
        }
        wanted_.wait_for(lock, idle_wait);
    }
}

void FeedPool::await(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds,
                     std::uint64_t frames) {
    std::unique_lock lock(mutex_);
    ++awaiting_;
    for (;;) {
        const std::uint64_t wanted = std::min(frames, lead_locked());
        bool ready = true;
        for (const std::shared_ptr<mixer::LayerFeed>& feed : feeds) {
            const auto found =
                std::ranges::find_if(entries_, [&](const std::unique_ptr<Entry>& entry) {
                    return entry->producer->feed() == feed;
                });
            if (found == entries_.end()) continue;
            Entry& entry = **found;
            if (entry.busy) {
                ready = false;
                continue;
            }
            const std::optional<std::uint64_t> ahead = entry.producer->refresh();
            if (!ahead || *ahead >= wanted || entry.producer->full()) continue;
            ready = false;
            // Without workers, or to help them, the caller renders the block itself.
            if (workers_.empty()) run_step(lock, entry);
        }
        if (ready) {
            --awaiting_;
            return;
        }
        wanted_.notify_all();
        published_.wait_for(lock, await_wait);
    }
}

}  // namespace track::player
