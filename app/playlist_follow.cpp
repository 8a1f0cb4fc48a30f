#include "app/playlist_follow.hpp"

#include <cmath>

namespace app {

bool PlaylistFollow::follow(std::optional<std::size_t> current, float scroll,
                            Clock::time_point now) {
    // A scroll offset that moved since the last frame, other than by our own request, is the
    // user's (wheel, scroll bar, keyboard).
    if (expected_scroll_ && std::fabs(scroll - *expected_scroll_) > 0.5f) user_scrolled_at_ = now;
    expected_scroll_ = scroll;
    if (current == followed_) return false;
    followed_ = current;
    if (!current) return false;
    if (user_scrolled_at_ && now - *user_scrolled_at_ < user_scroll_hold) return false;
    expected_scroll_.reset();
    return true;
}

}  // namespace app
