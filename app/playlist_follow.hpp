#pragma once
// When the playlist view scrolls to the entry that plays: each time that entry changes, unless the
// user scrolled the list within the last few seconds (they are looking for something there).

#include <chrono>
#include <cstddef>
#include <optional>

namespace app {

class PlaylistFollow {
public:
    using Clock = std::chrono::steady_clock;
    // How long a scroll by the user keeps the list where they left it.
    static constexpr std::chrono::seconds user_scroll_hold{3};

    // Once per frame with the entry that plays, the list's scroll offset as the frame found it,
    // and the time. True when the list should bring `current` into view in this frame.
    bool follow(std::optional<std::size_t> current, float scroll, Clock::time_point now);
    // The list scrolled in this frame because `follow` said so (the offset it ended at).
    void scrolled_to(float scroll) { expected_scroll_ = scroll; }

private:
    std::optional<std::size_t> followed_;
    std::optional<float> expected_scroll_;
    std::optional<Clock::time_point> user_scrolled_at_;
};

}  // namespace app
