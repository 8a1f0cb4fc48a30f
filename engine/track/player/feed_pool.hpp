#pragma once
// The workers that keep every mixer slot's feed ahead of its reader. A fixed set of threads takes
// turns at the producers of all songs that play or are about to: each time the one with the
// least published ahead of its reader (the layer furthest behind) renders one block. A feed is
// kept at most `lead_frames()` ahead, so memory follows what playback can still need, not the
// song's length. When every feed is full, workers spend their time on scouting producers (those
// of real-time playback, see `FeedProducer::scout`); with nothing left to do they sleep until
// `wake` (the window's frame, a seek) or a short timeout. Producers whose mixer has gone are
// dropped.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/worker_thread.hpp"
#include "engine/track/mixer/layer_feed.hpp"
#include "engine/track/player/feed_producer.hpp"

namespace track::player {

// How songs are made ready: block by block through feeds (`block_frames` frames a block), or,
// for comparisons in tests, as whole buffers rendered before the song starts.
struct StreamSettings {
    std::size_t block_frames = 2048;
    bool whole_buffers = false;
};
StreamSettings stream_settings();
// Takes effect for songs rendered from then on.
void set_stream_settings(StreamSettings settings);

class FeedPool {
public:
    // Frames a feed is kept ahead of its reader at most (one second), and in total over all feeds
    // (a song of many layers gets less each, though never below `min_lead_blocks` blocks).
    static constexpr std::uint64_t max_lead = 44100;
    static constexpr std::uint64_t total_lead = 64 * 44100;
    static constexpr std::uint64_t min_lead_blocks = 3;
    // Producers a worker takes per look at most: many cheap layers (the silent tracks of a MIDI
    // file) would otherwise spend their time queueing for the mutex.
    static constexpr std::size_t max_batch = 32;
    // Past `max_batch * looks_per_round` producers a look takes up to a 1/looks_per_round share
    // of them instead, so that a round over all of them costs a bounded number of looks.
    static constexpr std::size_t looks_per_round = 64;

    // Starts `workers` threads (those the system refuses are left out; a pool without any
    // produces only inside `await`).
    explicit FeedPool(std::size_t workers);
    // Stops and joins the workers; the producers are dropped.
    ~FeedPool();
    FeedPool(const FeedPool&) = delete;
    FeedPool& operator=(const FeedPool&) = delete;

    // The process's pool: one worker per CPU the process may use (`common::usable_cpus`), never
    // stopped.
    static FeedPool& shared();

    // Takes the producers of a song's slots; their feeds get this pool as their wake hook. A
    // producer whose stream has the source of one held already (a layer a reload left as it was)
    // starts with copies of that one's checkpoints.
    void add(std::vector<std::unique_ptr<FeedProducer>> producers);
    // Wakes the workers to look at the feeds again.
    void wake();
    // Turns scouting on or off for the producers of `feeds` (real-time playback turns it on).
    void set_scouting(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds, bool scouting);
    // Waits until each of `feeds` has `frames` frames published ahead of its reader (at most its
    // lead), or will not produce more. Feeds the pool does not hold count as ready. `offline`
    // tells that the caller itself reads the feeds, and much faster than the workers render:
    // once it has to wait at all it waits for half the lead, so that it is woken once per refill
    // rather than at every block.
    void await(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds, std::uint64_t frames,
               bool offline = false);

    // Whether each of `feeds` has `frames` frames (at most its lead) ahead of its reader now, or
    // will not produce more: `await` without the wait (a producer at work counts with what it
    // last had). Until those that have not are ready, no scout step starts.
    bool ready(std::span<const std::shared_ptr<mixer::LayerFeed>> feeds, std::uint64_t frames);

    // The workers that were started.
    std::size_t worker_count() const { return workers_.size(); }
    // Producers held, and the lead each is kept at now.
    std::size_t producer_count() const;
    std::uint64_t lead_frames() const;

private:
    struct Entry {
        std::unique_ptr<FeedProducer> producer;
        bool busy = false;
        // Frames ahead an awaiting caller wants of it; 0 when none waits for it.
        std::uint64_t awaited = 0;
        // What `refresh` last said, and whether the ring was full then: while a worker has the
        // producer, a caller that is its feed's only reader knows it has at least that.
        std::optional<std::uint64_t> ahead = 0;
        bool full = false;
    };

    static void wake_hook(void* pool);
    std::uint64_t lead_locked() const;
    // Fills `batch` with producers that want a block, the furthest behind first (a share of
    // them, at most `max_batch` or the share above), or else with one that wants to scout (and sets
    // `scout`), or leaves it empty. Drops orphans. Mutex held.
    void pick(std::vector<Entry*>& batch, bool& scout);
    // Gives `producer` the checkpoints of the held producer of an equal source that has been
    // furthest, waiting for it to be free. Mutex held.
    void take_checkpoints(std::unique_lock<std::mutex>& lock, FeedProducer& producer);
    // The entry of the producer of `feed`, or null. Mutex held.
    Entry* find(const std::shared_ptr<mixer::LayerFeed>& feed);
    // What `entry`'s producer last said covers `frames` ahead, or it will not produce more.
    static bool has(const Entry& entry, std::uint64_t frames);
    // Refreshes `entry`'s producer and keeps what it says. Mutex held, entry not busy.
    std::optional<std::uint64_t> refresh(Entry& entry);
    // Notes that an awaiting caller wants `frames` ahead of `entry`, or that it has them.
    void mark_awaited(Entry& entry, std::uint64_t frames);
    void clear_awaited(Entry& entry);
    // Runs one step of each of `batch` (scout steps when `scout`) with the mutex released.
    void run_steps(std::unique_lock<std::mutex>& lock, std::span<Entry* const> batch, bool scout);
    // Without memory even to look for work: every producer not at work stops as if its step
    // had run out (its slot goes silent and the player reports it). Mutex held.
    void give_up_all();
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wanted_;     // workers wait here for work
    std::condition_variable published_;  // awaiting callers wait here for blocks
    std::vector<std::unique_ptr<Entry>> entries_;
    // The entry of each feed: a caller awaiting every feed of a song of thousands of layers
    // would otherwise search the entries for each.
    std::unordered_map<const mixer::LayerFeed*, Entry*> by_feed_;
    bool stopping_ = false;
    // Callers inside `await`: no scout step starts meanwhile, since it would keep a producer
    // busy, and a busy producer cannot be seen to be ready.
    std::size_t awaiting_ = 0;
    // Workers asleep for want of work: a caller that takes blocks wakes them.
    std::size_t idle_workers_ = 0;
    // Entries an awaiting caller still waits for. Awaiting callers are woken when it comes to 0,
    // not at every block: a render waiting for 16 layers would otherwise wake 16 times as often
    // as it can go on, and the system time of those wakes was a fifth of the render's.
    std::size_t awaited_entries_ = 0;
    std::vector<common::WorkerThread> workers_;
};

}  // namespace track::player
