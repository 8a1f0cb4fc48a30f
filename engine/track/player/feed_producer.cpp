/*
 * Turns a position on the mixer's timeline into rendered blocks of one layer, published through a
 * fixed ring. step() maps the position to a layer frame, brings the stream there, renders and
 * publishes. Ring slots come free only in refresh(), which also adopts a seek, so it has to run
 * between steps for production to go on. step() and scout() both feed one sorted checkpoint list,
 * from which position_stream() restores when the reading goes back.
 */
#include "engine/track/player/feed_producer.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "engine/track/mixer/mixer_layer.hpp"

namespace track::player {
namespace {

// Spare block storage a producer keeps for its next blocks instead of freeing it.
constexpr std::size_t kept_spares = 4;

// Only +0.0 everywhere: the mixer's silence, to the bit.
bool all_zero(std::span<const float> samples) {
    for (const float sample : samples) {
        // Compares bits because -0.0f == 0.0f holds: a block containing -0.0 (bits 0x80000000) is
        // published with its samples, not as silence.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        if (bits != 0) return false;
    }
    return true;
}

}  // namespace

// The returned pointer has its own reference count, and its deleter closes the feed instead of
// deleting it. The captured `keep` owns the object, so it is still alive when close() runs.
std::shared_ptr<mixer::LayerFeed> reading_handle(const std::shared_ptr<mixer::LayerFeed>& feed) {
    return std::shared_ptr<mixer::LayerFeed>(feed.get(),
                                             [keep = feed](mixer::LayerFeed* f) { f->close(); });
}

FeedProducer::FeedProducer(std::shared_ptr<mixer::LayerFeed> feed, LayerStream stream,
                           FeedReading reading, std::size_t block_frames)
    : feed_(std::move(feed)),
      stream_(std::move(stream)),
      reading_(reading),
      block_frames_(std::max<std::size_t>(1, block_frames)),
      position_(feed_->requested_position()),
      epoch_(feed_->requested_epoch()) {
    const std::size_t length = mixer::sample_index(reading_.frames);
    const std::size_t loop_start =
        reading_.looping ? std::min(length, mixer::sample_index(reading_.loop_start)) : 0;
    // Indices here count interleaved stereo samples, so halving gives the layer frame. A loop
    // start at or past the end is no place to return to.
    if (reading_.looping && loop_start < length) returns_.push_back(loop_start / 2);
    if (reading_.loop_jump) {
        const std::size_t target =
            mixer::wrapped_index(reading_.loop_jump->target, length, reading_.looping, loop_start);
        if (target < length) returns_.push_back(target / 2);
    }
    // Frame 0 is a multiple of every spacing, so thinning never removes this entry. The list is
    // therefore never empty, which the calls of checkpoints_.back() rely on.
    checkpoints_.push_back(stream_.checkpoint());
}

std::optional<std::uint64_t> FeedProducer::refresh() {
    const std::uint64_t released = feed_->released();
    for (; reclaimed_ < released; ++reclaimed_) {
        Published& block = published_[reclaimed_ % mixer::LayerFeed::capacity];
        // A seek resets `ahead_` to 0, so subtracting a block of an older epoch would wrap the
        // unsigned count.
        if (block.epoch == epoch_) ahead_ -= block.frames;
        if (block.storage && spare_.size() < kept_spares)
            spare_.push_back(std::move(block.storage));
        block = Published{};
    }
    // A seek revives a reading that had ended, but not a producer that gave up: `gave_up_` is
    // never cleared.
    if (const std::uint32_t epoch = feed_->requested_epoch(); epoch != epoch_) {
        epoch_ = epoch;
        position_ = feed_->requested_position();
        ended_ = false;
        ahead_ = 0;
        sought_ = true;
    }
    if (ended_ || gave_up_) return std::nullopt;
    return ahead_;
}

std::unique_ptr<float[]> FeedProducer::take_storage() {
    if (!spare_.empty()) {
        std::unique_ptr<float[]> storage = std::move(spare_.back());
        spare_.pop_back();
        return storage;
    }
    // Sized for a full block even when the next one is shorter, so that any spare fits any block.
    // The contents are uninitialised; step() fills whatever the render leaves.
    return std::make_unique_for_overwrite<float[]>(2 * block_frames_);
}

void FeedProducer::position_stream(std::uint64_t frame) {
    if (stream_.position() == frame) return;
    const LayerStream::Checkpoint* best = nullptr;
    for (const LayerStream::Checkpoint& checkpoint : checkpoints_)
        if (checkpoint.position() <= frame) best = &checkpoint;
    // Restores only to go back or to gain ground: at 100000 and bound for 300000, a checkpoint at
    // 262144 is used, one at 0 is not. `best` points into the list, so it must be used before
    // keep_checkpoint() below can insert.
    if (best != nullptr && (stream_.position() > frame || best->position() > stream_.position()))
        stream_.skip_to(best->position(), best);
    // A long way ahead is covered in steps that leave checkpoints behind, so that a later seek
    // back into it starts close by.
    while (stream_.position() < frame) {
        const std::uint64_t next = (stream_.position() / spacing_ + 1) * spacing_;
        if (next >= frame) break;
        stream_.skip_to(next);
        keep_checkpoint(next, stream_);
    }
    stream_.skip_to(frame);
}

void FeedProducer::keep_checkpoint(std::uint64_t frame, const LayerStream& at) {
    const bool returned_to = std::ranges::find(returns_, frame) != returns_.end();
    if (frame % spacing_ != 0 && !returned_to) return;
    // Insertion keeps the list sorted by position and free of duplicates, as the search in
    // position_stream() requires.
    auto found =
        std::ranges::lower_bound(checkpoints_, frame, {}, &LayerStream::Checkpoint::position);
    if (found != checkpoints_.end() && found->position() == frame) return;
    checkpoints_.insert(found, at.checkpoint());
    // Too many: every other one of the spaced ones goes, until they fit or only the frames the
    // reading returns to (and frame 0) are left.
    while (checkpoints_.size() > max_checkpoints || checkpoint_bytes() > max_checkpoint_bytes) {
        spacing_ *= 2;
        const std::size_t erased =
            std::erase_if(checkpoints_, [&](const LayerStream::Checkpoint& checkpoint) {
                const std::uint64_t at_frame = checkpoint.position();
                return at_frame % spacing_ != 0 &&
                       std::ranges::find(returns_, at_frame) == returns_.end();
            });
        // A pass may erase nothing while spaced checkpoints remain, for instance when all lie on
        // multiples of the doubled spacing; the loop then doubles again.
        if (erased == 0 && checkpoints_.size() <= 1 + returns_.size()) break;
    }
}

bool FeedProducer::step() {
    if (gave_up_ || ended_) return false;
    if (full()) return false;
    const std::optional<mixer::LoopJump>& jump = reading_.loop_jump;
    if (jump && position_ >= jump->trigger) position_ = jump->target;
    const std::size_t length = mixer::sample_index(reading_.frames);
    const std::size_t loop_start =
        reading_.looping ? std::min(length, mixer::sample_index(reading_.loop_start)) : 0;
    const std::uint64_t frame =
        mixer::wrapped_index(position_, length, reading_.looping, loop_start) / 2;
    if (frame >= reading_.frames) {
        // A layer that does not loop has ended; only the song's self-loop brings the reading
        // back, and only into the layer if its target lies inside it.
        if (jump && jump->target < jump->trigger && position_ < jump->trigger &&
            mixer::wrapped_index(jump->target, length, false, 0) < length) {
            // Skips the silent rest up to the trigger. True is returned although no block was
            // published; the next step makes the jump.
            position_ = jump->trigger;
            return true;
        }
        ended_ = true;
        return false;
    }

    std::uint64_t count = std::min<std::uint64_t>(block_frames_, reading_.frames - frame);
    if (ahead_ == 0) count = std::min(count, first_block_frames);
    if (jump && position_ < jump->trigger) count = std::min(count, jump->trigger - position_);
    for (const std::uint64_t back : returns_)
        if (frame < back) count = std::min(count, back - frame);
    // Every limit above and here is at least 1, so a block is never empty. With spacing 131072, a
    // block at frame 131000 gets at most 72 frames, so the next starts on the spacing and leaves a
    // checkpoint.
    count = std::min(count, (frame / spacing_ + 1) * spacing_ - frame);

    position_stream(frame);
    // Must come before the render, which moves the stream past `frame`.
    keep_checkpoint(frame, stream_);
    std::unique_ptr<float[]> storage = take_storage();
    const std::span<float> block(storage.get(), static_cast<std::size_t>(2 * count));
    const std::size_t rendered = stream_.render(block);
    if (rendered < count) std::fill(block.begin() + 2 * rendered, block.end(), 0.0f);

    const float* samples = storage.get();
    if (all_zero(block)) {
        samples = nullptr;
        if (spare_.size() < kept_spares) spare_.push_back(std::move(storage));
        storage.reset();
    }
    // refresh() finds the block again by the same modulo. The slot owns the storage before the
    // reader can see it, and moving the pointer leaves the address in `samples` valid.
    Published& slot = published_[feed_->written() % mixer::LayerFeed::capacity];
    slot = Published{static_cast<std::uint32_t>(count), epoch_, std::move(storage)};
    feed_->publish(mixer::FeedBlock{frame, static_cast<std::uint32_t>(count), epoch_, samples});
    ahead_ += count;
    sought_ = false;
    position_ += count;
    return true;
}

bool FeedProducer::scout() {
    if (!wants_scout()) return false;
    if (!scout_) {
        // From the furthest place known: the stream itself or its last checkpoint.
        scout_.emplace(stream_);
        if (checkpoints_.back().position() > scout_->position())
            scout_->restore(checkpoints_.back());
    }
    const std::uint64_t from = scout_->position();
    // From frame 0 with spacing 131072, the first step stops at 65536 and keeps nothing, the
    // second reaches 131072 and keeps a checkpoint.
    std::uint64_t to = std::min((from / spacing_ + 1) * spacing_, from + scout_frames);
    for (const std::uint64_t back : returns_)
        if (back > from) to = std::min(to, back);
    to = std::min(to, reading_.frames);
    if (to > from) {
        scout_->skip_to(to);
        keep_checkpoint(to, *scout_);
    }
    if (to >= reading_.frames) {
        scout_.reset();
        scouted_ = true;
    }
    return true;
}

void FeedProducer::take_checkpoints(const FeedProducer& donor) {
    // Those the donor laid at its own returns are kept too; they go at the next thinning when
    // this reading does not come back to them.
    checkpoints_ = donor.checkpoints_;
    // The spacing goes with the list it thinned; the old, finer one would fill the list up again.
    spacing_ = donor.spacing_;
    scouted_ = donor.scouted_ && donor.reading_.frames == reading_.frames;
    // A scout behind the copied checkpoints would repeat their work; the next scout() makes a new
    // one from the furthest.
    if (scout_ && scout_->position() < checkpoints_.back().position()) scout_.reset();
}

void FeedProducer::give_up(bool failed) {
    gave_up_ = true;
    if (failed)
        feed_->fail();
    else
        feed_->give_up();
}

std::size_t FeedProducer::checkpoint_bytes() const {
    std::size_t bytes = 0;
    for (const LayerStream::Checkpoint& checkpoint : checkpoints_) bytes += checkpoint.bytes();
    return bytes;
}

}  // namespace track::player
