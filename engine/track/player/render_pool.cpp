#include "engine/track/player/render_pool.hpp"

#include <algorithm>
#include <utility>

#include "common/usable_cpus.hpp"

namespace track::player {
namespace {

// The pool whose worker this thread is, if any.
thread_local const RenderPool* worker_of = nullptr;

}  // namespace

RenderPool::RenderPool(std::size_t workers) {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        auto worker = common::WorkerThread::start([this] { work(); });
        if (!worker) break;  // the system will not start more threads: render with those there are
        workers_.push_back(std::move(*worker));
    }
}

RenderPool::~RenderPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (common::WorkerThread& worker : workers_) worker.join();
}

RenderPool& RenderPool::shared() {
    // Never destroyed: a render may still be under way on another thread while the process
    // exits, and its workers must not be joined or freed under it.
    static RenderPool* const pool = new RenderPool(common::usable_cpus());
    return *pool;
}

void RenderPool::push_back(Batch& batch) {
    batch.link = nullptr;
    if (tail_ != nullptr)
        tail_->link = &batch;
    else
        head_ = &batch;
    tail_ = &batch;
}

bool RenderPool::take(Batch*& batch, std::size_t& index) {
    if (head_ == nullptr) return false;
    batch = head_;
    head_ = batch->link;
    if (head_ == nullptr) tail_ = nullptr;
    index = batch->next++;
    // Round the queue: the next task comes from the next caller's batch.
    if (batch->next < batch->count) push_back(*batch);
    return true;
}

void RenderPool::execute(std::unique_lock<std::mutex>& lock, Batch& batch, std::size_t index) {
    lock.unlock();
    std::exception_ptr error;
    try {
        batch.call(batch.context, index);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && (!batch.error || index < batch.error_index)) {
        batch.error = std::move(error);
        batch.error_index = index;
    }
    // The batch may be gone as soon as the mutex is released after its last return.
    if (++batch.returned == batch.count) changed_.notify_all();
}

void RenderPool::run_batch(Batch& batch) {
    if (batch.count == 0) return;
    std::unique_lock lock(mutex_);
    if (workers_.empty()) {
        while (batch.next < batch.count) execute(lock, batch, batch.next++);
    } else {
        push_back(batch);
        changed_.notify_all();
        const bool helping = worker_of == this;
        while (batch.returned < batch.count) {
            Batch* other = nullptr;
            std::size_t index = 0;
            if (helping && take(other, index)) {
                execute(lock, *other, index);
                continue;
            }
            changed_.wait(lock);
        }
    }
    lock.unlock();
    if (batch.error) std::rethrow_exception(batch.error);
}

void RenderPool::work() {
    worker_of = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        Batch* batch = nullptr;
        std::size_t index = 0;
        if (take(batch, index)) {
            execute(lock, *batch, index);
            continue;
        }
        if (stopping_) return;
        changed_.wait(lock);
    }
}

}  // namespace track::player
