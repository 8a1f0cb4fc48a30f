#pragma once
// A channel for exactly one message between two threads: the sender delivers one value (or goes
// away without one), the receiver looks without waiting or waits. Either end may be dropped first;
// the shared state lives as long as one of them does.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace track::player {

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;
template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot_channel();

namespace detail {

template <class T>
struct OneShotState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_gone = false;
};

}  // namespace detail

template <class T>
class OneShotSender {
public:
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) = delete;
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;
    ~OneShotSender() { close(); }

    // Delivers the value; the sender is spent afterwards (a second send is ignored).
    void send(T value) {
        if (!state_) return;
        {
            // Both at once: a receiver that takes the value must never see a sender still there,
            // or it would wait for a second value that never comes.
            std::lock_guard lock(state_->mutex);
            state_->value.emplace(std::move(value));
            state_->sender_gone = true;
        }
        state_->ready.notify_all();
        state_.reset();
    }

private:
    explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state)
        : state_(std::move(state)) {}
    friend std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot_channel<T>();

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
        }
        state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
public:
    enum class Status { Pending, Received, Closed };

    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;

    // Without waiting: Received (the value moves into `out`), Pending, or Closed when the sender
    // went away without sending (or the value was taken before).
    Status try_receive(std::optional<T>& out) {
        std::lock_guard lock(state_->mutex);
        return take(out);
    }

    // Waits until the value arrives or the sender goes away.
    Status receive(std::optional<T>& out) {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->value.has_value() || state_->sender_gone; });
        return take(out);
    }

private:
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state)
        : state_(std::move(state)) {}
    friend std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot_channel<T>();

    Status take(std::optional<T>& out) {
        if (state_->value) {
            out.emplace(std::move(*state_->value));
            state_->value.reset();
            return Status::Received;
        }
        return state_->sender_gone ? Status::Closed : Status::Pending;
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot_channel() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace track::player
