#include "engine/track/player/feed_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <utility>

#include "common/usable_cpus.hpp"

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
        auto worker = common::WorkerThread::start([this] { work(); });
        if (!worker) break;
        workers_.push_back(std::move(*worker));
    }
}

FeedPool::~FeedPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    for (common::WorkerThread& worker : workers_) worker.join();
}

FeedPool& FeedPool::shared() {
    // Never destroyed: a mixer may still read its feeds while the process exits.
    static FeedPool* const pool = new FeedPool(common::usable_cpus());
    return *pool;
}

void FeedPool::wake_hook(void* pool) {
    static_cast<FeedPool*>(pool)->wake();
}

void FeedPool::add(std::vector<std::unique_ptr<FeedProducer>> producers) {
    {
        std::unique_lock lock(mutex_);
        for (std::unique_ptr<FeedProducer>& producer : producers) {
            take_checkpoints(lock, *producer);
            producer->feed()->set_wake(&FeedPool::wake_hook, this);
            auto entry = std::make_unique<Entry>(Entry{std::move(producer), false});
            const mixer::LayerFeed* const feed = entry->producer->feed().get();
            by_feed_.emplace(feed, entry.get());
            try {
                entries_.push_back(std::move(entry));
            } catch (...) {
                by_feed_.erase(feed);
                throw;
            }
        }
    }
    wanted_.notify_all();
}

void FeedPool::take_checkpoints(std::unique_lock<std::mutex>& lock, FeedProducer& producer) {
    const LayerSource* source = producer.source();
    if (source == nullptr) return;
    for (;;) {
        // Of the producers of the same stream (a retired mixer's too), the one that has been
        // furthest.
        Entry* donor = nullptr;
        for (const std::unique_ptr<Entry>& entry : entries_) {
            const LayerSource* other = entry->producer->source();
            if (other == nullptr || !(*other == *source)) continue;
            if (donor == nullptr ||
                entry->producer->checkpoint_reach() > donor->producer->checkpoint_reach())
                donor = entry.get();
        }
        if (donor == nullptr) return;
        if (!donor->busy) {
            producer.take_checkpoints(*donor->producer);
            return;
        }
        // A step is short; the entry may be gone after it.
        published_.wait_for(lock, std::chrono::milliseconds(1));
    }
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
        for (const std::shared_ptr<mixer::LayerFeed>& feed : feeds) {
            if (Entry* const entry = find(feed)) entry->producer->set_scouting(scouting);
        }
    }
    wanted_.notify_all();
}

void FeedPool::pick(std::vector<Entry*>& batch, bool& scout) {
    std::erase_if(entries_, [this](const std::unique_ptr<Entry>& entry) {
        if (entry->busy || !entry->producer->orphaned()) return false;
        clear_awaited(*entry);
        by_feed_.erase(entry->producer->feed().get());
        return true;
    });
    const std::uint64_t lead = lead_locked();
    batch.clear();
    for (const std::unique_ptr<Entry>& entry : entries_) {
        if (entry->busy) continue;
        const std::optional<std::uint64_t> ahead = refresh(*entry);
        if (ahead && *ahead < lead && !entry->full) batch.push_back(entry.get());
    }
    scout = false;
    if (!batch.empty()) {
        // The furthest behind first, and only a share of those that want a block, so that the
        // other workers find some too.
        const std::size_t shares = 2 * std::max<std::size_t>(1, workers_.size());
        // A look refreshes every producer: with thousands of them it hands out a like share of
        // steps, or the looks alone would cost the square of the layers.
        const std::size_t most = std::max(max_batch, entries_.size() / looks_per_round);
        const auto take =
            static_cast<std::ptrdiff_t>(std::clamp<std::size_t>(batch.size() / shares, 1, most));
        std::ranges::partial_sort(batch, batch.begin() + take, {},
                                  [](const Entry* entry) { return *entry->ahead; });
        batch.resize(static_cast<std::size_t>(take));
        // A first block after a start or a seek may have far to go (a layer with an echo renders
        // from its last checkpoint): it goes alone, so that such steps spread over the workers.
        if (batch.front()->producer->sought())
            batch.resize(1);
        else
            std::erase_if(batch, [](const Entry* entry) { return entry->producer->sought(); });
        return;
    }
    if (awaiting_ > 0 || awaited_entries_ > 0) return;
    for (const std::unique_ptr<Entry>& entry : entries_) {
        if (!entry->busy && entry->producer->wants_scout()) {
            scout = true;
            batch.push_back(entry.get());
            return;
        }
    }
}

std::optional<std::uint64_t> FeedPool::refresh(Entry& entry) {
    entry.ahead = entry.producer->refresh();
    entry.full = entry.producer->full();
    return entry.ahead;
}

void FeedPool::mark_awaited(Entry& entry, std::uint64_t frames) {
    if (entry.awaited == 0) ++awaited_entries_;
    entry.awaited = std::max<std::uint64_t>(frames, 1);
}

void FeedPool::clear_awaited(Entry& entry) {
    if (entry.awaited == 0) return;
    entry.awaited = 0;
    if (--awaited_entries_ == 0) published_.notify_all();
}

void FeedPool::run_steps(std::unique_lock<std::mutex>& lock, std::span<Entry* const> batch,
                         bool scout) {
    for (Entry* entry : batch) entry->busy = true;
    lock.unlock();
    for (Entry* entry : batch) {
        try {
            if (scout)
                entry->producer->scout();
            else
                entry->producer->step();
        } catch (...) {
            // Out of memory and the like: the slot plays silence from here rather than stop the
            // mix, and the player reports it. A scout that fails costs only the checkpoints it
            // would have laid.
            if (scout)
                entry->producer->set_scouting(false);
            else
                entry->producer->give_up(true);
        }
    }
    lock.lock();
    for (Entry* entry : batch) {
        entry->busy = false;
        refresh(*entry);
        if (entry->awaited != 0 && has(*entry, entry->awaited)) clear_awaited(*entry);
    }
}

void FeedPool::work() {
    std::vector<Entry*> batch;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        bool scout = false;
        bool room = true;
        try {
            // Room for every entry, so that `pick` never allocates: nothing may leave the
            // thread, and running out of memory while looking for work must not stop it.
            batch.reserve(entries_.size());
        } catch (const std::bad_alloc&) {
            room = false;
            give_up_all();
        }
        if (room) pick(batch, scout);
        if (room && !batch.empty()) {
            run_steps(lock, batch, scout);
            continue;
        }
        ++idle_workers_;
        wanted_.wait_for(lock, idle_wait);
        --idle_workers_;
    }
}

void FeedPool::give_up_all() {
    for (const std::unique_ptr<Entry>& entry : entries_) {
        if (entry->busy) continue;
        entry->producer->give_up(true);
        refresh(*entry);
        clear_awaited(*entry);
    }
}

FeedPool::Entry* FeedPool::find(const std::shared_ptr<mixer::LayerFeed>& feed) {
    const auto found = by_feed_.find(feed.get());
    return found == by_feed_.end() ? nullptr : found->second;
}

bool FeedPool::has(const Entry& entry, std::uint64_t frames) {
    return !entry.ahead || *entry.ahead >= frames || entry.full;
}

bool FeedPool::ready(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds,
                     std::uint64_t frames) {
    std::lock_guard lock(mutex_);
    const std::uint64_t wanted = std::min(frames, lead_locked());
    // Those not ready are marked as awaited, so that no scout step holds them back.
    bool ready = true;
    for (const std::shared_ptr<mixer::LayerFeed>& feed : feeds) {
        Entry* const entry = find(feed);
        if (entry == nullptr) continue;
        // A busy producer (often scouting) is judged by what it last said: a step only adds.
        if (!entry->busy) refresh(*entry);
        if (has(*entry, wanted)) {
            clear_awaited(*entry);
            continue;
        }
        ready = false;
        mark_awaited(*entry, wanted);
    }
    return ready;
}

void FeedPool::await(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds, std::uint64_t frames,
                     bool offline) {
    std::unique_lock lock(mutex_);
    ++awaiting_;
    // The caller has taken blocks since it last came: workers resting at their lead have room.
    if (idle_workers_ > 0) wanted_.notify_all();
    for (bool waited = false;; waited = true) {
        const std::uint64_t lead = lead_locked();
        const std::uint64_t wanted =
            std::min(waited && offline ? std::max(frames, lead / 2) : frames, lead);
        bool ready = true;
        for (const std::shared_ptr<mixer::LayerFeed>& feed : feeds) {
            Entry* const found = find(feed);
            if (found == nullptr) continue;
            Entry& entry = *found;
            if (entry.busy) {
                // A step only adds blocks; only an offline caller knows nobody took any since.
                if (offline && has(entry, wanted)) continue;
                ready = false;
                mark_awaited(entry, wanted);
                continue;
            }
            refresh(entry);
            if (has(entry, wanted)) {
                clear_awaited(entry);
                continue;
            }
            ready = false;
            mark_awaited(entry, wanted);
            // Without workers, or to help them, the caller renders the block itself.
            if (workers_.empty()) {
                Entry* const one[] = {&entry};
                run_steps(lock, one, false);
            }
        }
        if (ready) {
            --awaiting_;
            return;
        }
        if (idle_workers_ > 0) wanted_.notify_all();
        published_.wait_for(lock, await_wait);
    }
}

}  // namespace track::player
