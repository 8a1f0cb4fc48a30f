/*
 * Runs a function on a pthread with a chosen stack size and ties the thread to a movable handle.
 * The function travels as a heap pointer, which the new thread frees. `started_` records whether a
 * join is still owed; a move hands that duty to the new handle.
 */
#include "common/worker_thread.hpp"

#include <memory>
#include <utility>

namespace common {
namespace {

void* run_body(void* raw) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    try {
        (*body)();
    } catch (...) {
        // An exception must not end the process from here: the body reports its own failures,
        // and whatever escapes it ends only this thread.
    }
    return nullptr;
}

}  // namespace

std::expected<WorkerThread, SystemError> WorkerThread::start(std::function<void()> body,
                                                             std::size_t stack_bytes) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes); error != 0)
        return std::unexpected(SystemError(error));
    int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    // `owned` keeps the function until creation has succeeded, so a failure at any step still
    // frees it here.
    if (error == 0) error = ::pthread_create(&thread, &attributes, run_body, owned.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) return std::unexpected(SystemError(error));
    owned.release();  // the thread owns it now
    return WorkerThread(thread);
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        // The old thread must be joined before its handle is overwritten, since nothing else could
        // wait for it.
        join();
        thread_ = other.thread_;
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

WorkerThread::~WorkerThread() {
    join();
}

void WorkerThread::join() {
    // Makes a second join, or one on a moved-from handle, do nothing; joining a pthread twice is
    // undefined.
    if (!started_) return;
    ::pthread_join(thread_, nullptr);
    started_ = false;
}

}  // namespace common
