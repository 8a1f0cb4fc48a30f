/*
 * Keeps a list of paths and a separate order of its indices, with a position that points into the
 * order. Stepping, advancing and choosing move only the position, while a new list or a shuffle
 * toggle rebuilds the order. Each shuffle continues from the generator state the last one left.
 */
#include "app/play_queue.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "app/playlist.hpp"

namespace app {

PlayQueue::PlayQueue(std::uint32_t shuffle_seed)
    : shuffle_state_(shuffle_seed == 0 ? 1 : shuffle_seed) {}

std::optional<std::size_t> PlayQueue::current() const {
    if (order_.empty()) return std::nullopt;
    return order_[position_];
}

const std::filesystem::path* PlayQueue::current_path() const {
    const std::optional<std::size_t> index = current();
    // Points into entries_, so it is valid only until the playlist is replaced.
    return index ? &entries_[*index] : nullptr;
}

void PlayQueue::replace(std::vector<std::filesystem::path> entries) {
    entries_ = std::move(entries);
    regenerate_order(false, 0);
}

void PlayQueue::regenerate_order(bool keep_current, std::size_t current) {
    const std::size_t n = entries_.size();
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    position_ = keep_current && n > 0 ? std::min(current, n - 1) : 0;
    if (!shuffle_) return;
    if (n > 1) shuffle_order(order_, shuffle_state_);
    if (keep_current && n > 0) {
        const auto found = std::ranges::find(order_, current);
        // Swapping keeps the order a permutation: with 1 current, 2 0 1 becomes 1 0 2.
        if (found != order_.end()) std::iter_swap(order_.begin(), found);
    }
    // The position set above was a playlist index, which means nothing in a shuffled order.
    position_ = 0;
}

std::optional<std::size_t> PlayQueue::step(bool forward) {
    if (order_.empty()) return std::nullopt;
    const std::size_t n = order_.size();
    // Adding n first avoids going below zero in unsigned arithmetic: back from 0 of 5 is (0 + 5 -
    // 1) % 5 = 4.
    position_ = forward ? (position_ + 1) % n : (position_ + n - 1) % n;
    return order_[position_];
}

std::optional<std::size_t> PlayQueue::previous() {
    return step(false);
}

std::optional<std::size_t> PlayQueue::next() {
    return step(true);
}

bool PlayQueue::choose(std::size_t index) {
    if (index >= entries_.size()) return false;
    // Always found, because the order holds every index below the size.
    const auto found = std::ranges::find(order_, index);
    position_ = static_cast<std::size_t>(found - order_.begin());
    return true;
}

void PlayQueue::toggle_shuffle() {
    shuffle_ = !shuffle_;
    // The playlist index is read from the old order, before the rebuild overwrites it.
    if (const std::optional<std::size_t> playing = current())
        regenerate_order(true, *playing);
    else
        regenerate_order(false, 0);
}

std::optional<std::size_t> PlayQueue::advance() {
    if (!has_next()) return std::nullopt;
    ++position_;
    return order_[position_];
}

void PlayQueue::reseed(std::uint32_t state) {
    shuffle_state_ = state == 0 ? 1 : state;
}

}  // namespace app
