#pragma once
// A fixed set of worker threads that renders for the whole process. A caller hands over a batch
// of numbered tasks and waits until all of them have run; however many layers a song has, no more
// threads render at once than the pool has workers. Batches of several callers (the window's
// thread entering a song, a preparation thread rendering the next one) are served in turn, one
// task at a time from each.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "common/worker_thread.hpp"

namespace track::player {

class RenderPool {
public:
    // Starts `workers` threads. Threads the system refuses to start are left out; a pool left
    // with none runs each batch on its caller's thread.
    explicit RenderPool(std::size_t workers);
    // Stops the workers once every task handed out has returned, and joins them. No batch may
    // still be waited for.
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // The process's pool: one worker per CPU the process may use (`common::usable_cpus`),
    // started on first use and never stopped.
    static RenderPool& shared();

    // The workers that were started.
    std::size_t worker_count() const { return workers_.size(); }

    // Calls `task(i)` once for every i in [0, count), on the workers, handing the indices out in
    // increasing order, and returns when every call has returned. A call that throws does not
    // stop the others; once all have returned, the exception of the lowest index that threw is
    // rethrown here. Called from one of this pool's workers (a task that waits on tasks), the
    // caller runs queued tasks while it waits, so nested batches cannot starve the pool.
    template <class F>
    void run(std::size_t count, F&& task) {
        using Task = std::remove_reference_t<F>;
        Batch batch;
        batch.call = [](const void* context, std::size_t i) {
            (*static_cast<Task*>(const_cast<void*>(context)))(i);
        };
        batch.context = std::addressof(task);
        batch.count = count;
        run_batch(batch);
    }

private:
    // One caller's tasks. It lives on the caller's stack until its last task has returned; every
    // field but the first three is guarded by the pool's mutex.
    struct Batch {
        void (*call)(const void*, std::size_t) = nullptr;
        const void* context = nullptr;
        std::size_t count = 0;
        std::size_t next = 0;      // the next index to hand out
        std::size_t returned = 0;  // calls that have returned
        std::exception_ptr error;
        std::size_t error_index = 0;
        Batch* link = nullptr;  // the next batch in the queue
    };

    void run_batch(Batch& batch);
    // Hands out the next index of the batch at the head of the queue and moves that batch to the
    // back while it has more. False when nothing is queued. Called with the mutex held.
    bool take(Batch*& batch, std::size_t& index);
    // Runs one task with the mutex released and records its return. Called with the mutex held.
    void execute(std::unique_lock<std::mutex>& lock, Batch& batch, std::size_t index);
    void push_back(Batch& batch);
    void work();

    std::mutex mutex_;
    // Signalled when a batch is queued, when a batch's last call returns, and when the pool
    // stops.
    std::condition_variable changed_;
    Batch* head_ = nullptr;
    Batch* tail_ = nullptr;
    bool stopping_ = false;
    std::vector<common::WorkerThread> workers_;
};

}  // namespace track::player
