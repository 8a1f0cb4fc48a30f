#include "common/mpsc_queue.hpp"

namespace common {

MpscQueue::~MpscQueue() {
    // No producer is left (they share ownership of the queue), so every push is complete.
    while (pop()) {
    }
}

void MpscQueue::push(std::unique_ptr<MpscLink> item) noexcept {
    push_link(item.release());
}

void MpscQueue::push_link(MpscLink* item) noexcept {
    item->next.store(nullptr, std::memory_order_relaxed);
    MpscLink* previous = head_.exchange(item, std::memory_order_acq_rel);
    // Between the exchange and this store the queue is briefly cut after `previous`; the consumer
    // then sees it as empty and finds the item at a later poll.
    previous->next.store(item, std::memory_order_release);
}

std::unique_ptr<MpscLink> MpscQueue::pop() noexcept {
    MpscLink* tail = tail_;
    MpscLink* next = tail->next.load(std::memory_order_acquire);
    if (tail == &stub_) {
        if (next == nullptr) return nullptr;
        tail_ = next;
        tail = next;
        next = next->next.load(std::memory_order_acquire);
    }
    if (next != nullptr) {
        tail_ = next;
        return std::unique_ptr<MpscLink>(tail);
    }
    // `tail` is the last linked item. It can only be handed out once something follows it, so
    // unless a push is under way, put the stub behind it.
    if (tail != head_.load(std::memory_order_acquire)) return nullptr;
    push_link(&stub_);
    next = tail->next.load(std::memory_order_acquire);
    if (next != nullptr) {
        tail_ = next;
        return std::unique_ptr<MpscLink>(tail);
    }
    return nullptr;
}

void RetireSender::retire(std::unique_ptr<MpscLink> item) noexcept {
    if (!item || !queue_) return;
    if (queue_->closed()) return;  // `item` is destroyed on the way out
    queue_->push(std::move(item));
}

std::pair<RetireSender, RetireReceiver> retire_channel() {
    auto queue = std::make_shared<MpscQueue>();
    return {RetireSender(queue), RetireReceiver(queue)};
}

RetireReceiver& RetireReceiver::operator=(RetireReceiver&& other) noexcept {
    if (this != &other) {
        if (queue_) {
            queue_->close();
            drain();
        }
        queue_ = std::move(other.queue_);
    }
    return *this;
}

RetireReceiver::~RetireReceiver() {
    if (!queue_) return;
    queue_->close();
    drain();
}

std::size_t RetireReceiver::drain() {
    std::size_t count = 0;
    if (!queue_) return count;
    while (auto item = queue_->pop()) ++count;
    return count;
}

}  // namespace common
