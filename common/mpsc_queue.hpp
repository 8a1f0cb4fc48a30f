#pragma once
// Unbounded lock-free multi-producer single-consumer channels, for handing values to a thread that
// must never wait (the audio thread). The queue is intrusive (Vyukov's node queue): every item
// travels in a node that the producer allocates, and the consumer only polls. A consumer that must
// not free memory either takes the node itself (a Parcel) and can pass the same node on to a
// retire channel, whose receiver destroys what it gets on its own thread.
//
//   auto [tx, rx] = common::mpsc_channel<Item>();   // MpscSender<Item>, MpscReceiver<Item>
//   tx.send(item);                                  // any thread, any number of sender copies
//   if (auto got = rx.try_receive()) use(*got);     // the one consumer; never blocks

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/error.hpp"

namespace common {

// The hook every queued item carries. Items are owned by the queue while queued and deleted
// through this base, so it has a virtual destructor.
struct MpscLink {
    virtual ~MpscLink() = default;
    std::atomic<MpscLink*> next{nullptr};
};

// The queue proper: push from any thread, pop from one thread. Owns the items it holds and deletes
// those still queued when it is destroyed. Receiver presence is tracked so that producers can tell
// when nobody will ever read what they send.
class MpscQueue {
public:
    MpscQueue() = default;
    MpscQueue(const MpscQueue&) = delete;
    MpscQueue& operator=(const MpscQueue&) = delete;
    ~MpscQueue();

    // Appends an item; takes ownership. Lock-free, wait-free for the producer.
    void push(std::unique_ptr<MpscLink> item) noexcept;
    // Consumer only. The oldest item, or null when the queue is empty or the newest push is still
    // half done (the item then comes out at a later poll).
    std::unique_ptr<MpscLink> pop() noexcept;

    void close() noexcept { closed_.store(true, std::memory_order_release); }
    bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }

private:
    void push_link(MpscLink* item) noexcept;

    MpscLink stub_;
    std::atomic<MpscLink*> head_{&stub_};  // newest item; producers swap themselves in here
    MpscLink* tail_ = &stub_;              // oldest item; only the consumer touches it
    std::atomic<bool> closed_{false};
};

// One item in its queue node. Moving a Parcel moves the pointer only, so a consumer can keep the
// node, swap its contents and send it on without allocating or freeing.
template <class T>
struct ParcelNode final : MpscLink {
    template <class... Args>
    explicit ParcelNode(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
};

template <class T>
using Parcel = std::unique_ptr<ParcelNode<T>>;

template <class T, class... Args>
Parcel<T> make_parcel(Args&&... args) {
    return std::make_unique<ParcelNode<T>>(std::forward<Args>(args)...);
}

// A send to a channel whose receiving end is gone; the item comes back in `value`.
template <class V>
class SendError final : public ErrorBase {
public:
    explicit SendError(V v) : value(std::move(v)) {}
    std::string message() const override { return "the receiving end of the channel is gone"; }
    V value;
};

template <class T>
class MpscSender;
template <class T>
class MpscReceiver;
template <class T>
std::pair<MpscSender<T>, MpscReceiver<T>> mpsc_channel();

// Sending end; copy it to get more producers. Sending allocates a node unless a Parcel is sent.
template <class T>
class MpscSender {
public:
    // A value sent while the receiver exists is delivered; one sent after it is gone comes back.
    // (A send racing with the receiver's destruction may be accepted and then dropped unread.)
    std::expected<void, SendError<T>> send(T value) {
        if (queue_->closed()) return std::unexpected(SendError<T>(std::move(value)));
        queue_->push(make_parcel<T>(std::move(value)));
        return {};
    }

    // Sends an item already in its node: no allocation.
    std::expected<void, SendError<Parcel<T>>> send(Parcel<T> parcel) noexcept {
        if (queue_->closed()) return std::unexpected(SendError<Parcel<T>>(std::move(parcel)));
        queue_->push(std::move(parcel));
        return {};
    }

    // True once the receiving end has been destroyed.
    bool is_closed() const noexcept { return queue_->closed(); }

private:
    explicit MpscSender(std::shared_ptr<MpscQueue> queue) : queue_(std::move(queue)) {}
    friend std::pair<MpscSender<T>, MpscReceiver<T>> mpsc_channel<T>();

    std::shared_ptr<MpscQueue> queue_;
};

// Receiving end: one owner, move-only. Polls; never blocks.
template <class T>
class MpscReceiver {
public:
    MpscReceiver(MpscReceiver&&) noexcept = default;
    MpscReceiver& operator=(MpscReceiver&& other) noexcept {
        if (this != &other) {
            release();
            queue_ = std::move(other.queue_);
        }
        return *this;
    }
    ~MpscReceiver() { release(); }

    // The oldest waiting value, taken out of its node (the node is freed here).
    std::optional<T> try_receive() {
        Parcel<T> parcel = try_receive_parcel();
        if (!parcel) return std::nullopt;
        return std::optional<T>(std::move(parcel->value));
    }

    // The oldest waiting value still in its node, or null: neither allocates nor frees.
    Parcel<T> try_receive_parcel() noexcept {
        if (!queue_) return nullptr;
        return Parcel<T>(static_cast<ParcelNode<T>*>(queue_->pop().release()));
    }

private:
    explicit MpscReceiver(std::shared_ptr<MpscQueue> queue) : queue_(std::move(queue)) {}
    friend std::pair<MpscSender<T>, MpscReceiver<T>> mpsc_channel<T>();

    void release() noexcept {
        if (queue_) queue_->close();
        queue_.reset();
    }

    std::shared_ptr<MpscQueue> queue_;
};

template <class T>
std::pair<MpscSender<T>, MpscReceiver<T>> mpsc_channel() {
    auto queue = std::make_shared<MpscQueue>();
    return {MpscSender<T>(queue), MpscReceiver<T>(queue)};
}

// A retire channel takes items of any type in their nodes, so that a thread that must not free
// memory can hand finished storage to another thread, which destroys it when it drains.
class RetireSender;
class RetireReceiver;
std::pair<RetireSender, RetireReceiver> retire_channel();

class RetireSender {
public:
    // An empty sender, connected to nothing: what it is given is destroyed at once.
    RetireSender() = default;

    // Hands the item over without allocating. When the receiving end is gone, or the sender is
    // empty, it is destroyed here instead (nobody else would).
    void retire(std::unique_ptr<MpscLink> item) noexcept;

    explicit operator bool() const noexcept { return queue_ != nullptr; }

private:
    explicit RetireSender(std::shared_ptr<MpscQueue> queue) : queue_(std::move(queue)) {}
    friend std::pair<RetireSender, RetireReceiver> retire_channel();

    std::shared_ptr<MpscQueue> queue_;
};

class RetireReceiver {
public:
    RetireReceiver(RetireReceiver&&) noexcept = default;
    RetireReceiver& operator=(RetireReceiver&& other) noexcept;
    ~RetireReceiver();

    // Destroys every item retired so far; returns how many.
    std::size_t drain();

private:
    explicit RetireReceiver(std::shared_ptr<MpscQueue> queue) : queue_(std::move(queue)) {}
    friend std::pair<RetireSender, RetireReceiver> retire_channel();

    std::shared_ptr<MpscQueue> queue_;
};

}  // namespace common
