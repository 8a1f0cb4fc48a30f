#pragma once
// The playlist and its play order. The playlist keeps the order its entries were given in (what
// the playlist view shows); the play order is a permutation of its indices, the playlist's own
// order or a shuffled one, that previous, next and the automatic advance walk. Every operation
// keeps `order` a permutation of 0..n-1 for a playlist of n entries and the position inside it
// (0 when the playlist is empty). Loading what an operation chose is the caller's business.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace app {

class PlayQueue {
public:
    // An empty playlist, shuffle off, the shuffle generator at `shuffle_seed` (0 counts as 1: the
    // generator would never leave 0).
    explicit PlayQueue(std::uint32_t shuffle_seed);

    // The playlist in its own order.
    const std::vector<std::filesystem::path>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // The play order: playlist indices.
    const std::vector<std::size_t>& order() const { return order_; }
    // Index into `order` of the current entry.
    std::size_t position() const { return position_; }
    bool shuffle() const { return shuffle_; }
    std::uint32_t shuffle_state() const { return shuffle_state_; }

    // The playlist index of the current entry; none for an empty playlist.
    std::optional<std::size_t> current() const;
    // Its path; null for an empty playlist.
    const std::filesystem::path* current_path() const;

    // A new playlist; the order starts over (`regenerate_order(false, 0)`): the playlist's own
    // order from its first entry, or a fresh shuffle from the first of it.
    void replace(std::vector<std::filesystem::path> entries);

    // Rebuilds the order: 0..n-1, shuffled (Fisher-Yates from the back, drawing from the
    // generator) when shuffle is on. With `keep_current` the playlist index `current` stays
    // current: at its own index (clamped to the last) without shuffle, first in the shuffled
    // order with it. Without it the position is 0.
    void regenerate_order(bool keep_current, std::size_t current);

    // One step back or forward through the order, from the first to the last and the last to the
    // first. The playlist index now current; none for an empty playlist.
    std::optional<std::size_t> previous();
    std::optional<std::size_t> next();

    // Makes the playlist index `index` current (the position becomes its place in the order).
    // False, and nothing changes, when there is no such entry.
    bool choose(std::size_t index);

    // Shuffle on or off; the entry that is current stays current.
    void toggle_shuffle();

    // Whether an entry follows the current one in the order (no wrap).
    bool has_next() const { return position_ + 1 < order_.size(); }
    // Moves to the entry after the current one when there is one (no wrap) and returns its
    // playlist index; none at the end of the order.
    std::optional<std::size_t> advance();

    // Replaces the shuffle generator's state, as the seed does (0 counts as 1).
    void reseed(std::uint32_t state);

private:
    std::optional<std::size_t> step(bool forward);

    std::vector<std::filesystem::path> entries_;
    std::vector<std::size_t> order_;
    std::size_t position_ = 0;
    bool shuffle_ = false;
    std::uint32_t shuffle_state_;
};

}  // namespace app
