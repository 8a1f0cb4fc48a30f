#pragma once
// The producing side of one mixer slot's feed: renders the layer with its LayerStream in the
// order the slot will read it and publishes the blocks. It follows the slot's reading exactly:
// from the mixer frame the slot starts at, wrapping a looping layer into its loop, and jumping
// back at the song's self-loop, so that blocks are cut where the reading turns (a loop wrap, the
// trigger) and where it comes back to (the loop start, the loop target). Where the reading goes
// back, the stream is restored from a checkpoint taken when it first passed that place; other
// checkpoints are taken every few seconds of layer time, so that a seek restarts close to its
// target. While playback runs in real time and every feed is full, a scout (a second stream)
// runs ahead over the rest of the layer laying those checkpoints, so that a seek far ahead
// restarts close to its target too. A block of nothing but zeros is published as silence,
// without storage.
//
// A producer is used by one thread at a time (the feed pool hands it to one worker).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/track/mixer/layer_feed.hpp"
#include "engine/track/mixer/master_mix.hpp"
#include "engine/track/player/layer_stream.hpp"

namespace track::player {

// How a slot reads its layer: the layer's length and loop (frames), and the mixer's self-loop.
struct FeedReading {
    std::uint64_t frames = 0;
    bool looping = false;
    std::uint64_t loop_start = 0;
    std::optional<mixer::LoopJump> loop_jump;
};

// The handle a mixer slot reads `feed` through: when its last copy goes, the feed is closed, so
// that its producer knows every read of its blocks is over.
std::shared_ptr<mixer::LayerFeed> reading_handle(const std::shared_ptr<mixer::LayerFeed>& feed);

class FeedProducer {
public:
    // Frames of layer time between checkpoints taken as the stream passes (about 3 s), and how
    // many a producer keeps at most, and how many bytes of them: the spacing doubles when they
    // would be more. Most checkpoints take a few hundred bytes; a layer with a long echo or reverb
    // some 100 KB, which the byte bound keeps to a few dozen.
    static constexpr std::uint64_t checkpoint_spacing = 131072;
    static constexpr std::size_t max_checkpoints = 256;
    static constexpr std::size_t max_checkpoint_bytes = std::size_t{4} << 20;
    // The first block after a start or a seek is this short at most, so the sound (which waits
    // for every layer's first block) begins sooner.
    static constexpr std::uint64_t first_block_frames = 256;
    // Layer frames a scout step covers at most, so a worker is soon free for blocks again.
    static constexpr std::uint64_t scout_frames = 65536;

    // Produces into `feed` (whose requested position is where the reading starts) from `stream`
    // at frame 0, in blocks of at most `block_frames` frames.
    FeedProducer(std::shared_ptr<mixer::LayerFeed> feed, LayerStream stream, FeedReading reading,
                 std::size_t block_frames);

    const std::shared_ptr<mixer::LayerFeed>& feed() const { return feed_; }
    // The consumer has gone for good (see `reading_handle`).
    bool orphaned() const { return feed_->closed(); }

    // Takes back the storage of blocks the consumer has released and follows a seek it asked
    // for; then the frames published and still ahead of the reader (blocks of the current epoch
    // only), or none when nothing more is to be produced until the next seek.
    std::optional<std::uint64_t> refresh();
    // Every slot of the ring holds a block the reader has not released.
    bool full() const { return feed_->written() - reclaimed_ >= mixer::LayerFeed::capacity; }
    // The next block is the first after the start or a seek: its step may have far to go.
    bool sought() const { return sought_; }
    // Renders and publishes the next block unless the ring is full. False when nothing was done.
    bool step();
    // Publishes nothing more; the reader gets silence for what it lacks. `failed`: because a
    // step could not render (the feed says so, for the player to report).
    void give_up(bool failed = false);

    // Whether spare time goes to scouting (real-time playback, where seeks are heard; an offline
    // render never seeks and would only pay for it). Off at first.
    // Any thread may call it.
    void set_scouting(bool scouting) { scouting_.store(scouting, std::memory_order_relaxed); }
    // Scouting is on and has not reached the layer's end.
    bool wants_scout() const {
        return scouting_.load(std::memory_order_relaxed) && !scouted_ && !gave_up_;
    }
    // Runs the scout some way on (at most `scout_frames`), keeping a checkpoint where it stops
    // on the spacing. False when there was nothing to do.
    bool scout();

    // What the producer's stream was made from (null when unknown).
    const LayerSource* source() const { return stream_.source().get(); }
    // Takes copies of the checkpoints of `donor`, whose stream has an equal source (a layer a
    // reload did not change), so that this producer starts where the donor has been. Neither may
    // be in use elsewhere meanwhile.
    void take_checkpoints(const FeedProducer& donor);

    // Bytes of the checkpoints kept, and the layer frame of the furthest.
    std::size_t checkpoint_bytes() const;
    std::uint64_t checkpoint_reach() const { return checkpoints_.back().position(); }

private:
    struct Published {
        std::uint32_t frames = 0;
        std::uint32_t epoch = 0;
        std::unique_ptr<float[]> storage;
    };

    // Moves the stream to layer frame `frame` from the best checkpoint.
    void position_stream(std::uint64_t frame);
    // Keeps a checkpoint of `at` (standing at `frame`) when the frame lies on the spacing or is
    // one the reading returns to.
    void keep_checkpoint(std::uint64_t frame, const LayerStream& at);
    std::unique_ptr<float[]> take_storage();

    std::shared_ptr<mixer::LayerFeed> feed_;
    LayerStream stream_;
    FeedReading reading_;
    std::size_t block_frames_;
    // Layer frames the reading comes back to: checkpoints there are kept whatever the spacing.
    std::vector<std::uint64_t> returns_;
    std::vector<LayerStream::Checkpoint> checkpoints_;  // by position
    std::uint64_t spacing_ = checkpoint_spacing;
    // The mixer frame of the next block, the epoch it belongs to, and whether the reading has
    // nothing more to give.
    std::uint64_t position_ = 0;
    std::uint32_t epoch_ = 0;
    bool ended_ = false;
    bool gave_up_ = false;
    bool sought_ = true;
    std::vector<Published> published_ = std::vector<Published>(mixer::LayerFeed::capacity);
    std::uint64_t reclaimed_ = 0;
    std::uint64_t ahead_ = 0;
    std::vector<std::unique_ptr<float[]>> spare_;
    std::atomic<bool> scouting_{false};
    bool scouted_ = false;
    std::optional<LayerStream> scout_;  // made at the first scout step, dropped at the end
};

}  // namespace track::player
