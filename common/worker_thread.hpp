#pragma once
// A thread with a stack of a chosen size, for the pools that start one worker per CPU: a plain
// std::thread reserves the process's default stack (8 MiB under the usual stack limit), and the
// address space of the pools would then grow with the machine's core count. Joined when dropped.

#include <pthread.h>

#include <cstddef>
#include <expected>
#include <functional>

#include "common/system_error.hpp"

namespace common {

class WorkerThread {
public:
    // Stack of the pools' workers: ample for their deepest work (sub-layers nested 256 deep, a
    // decoder reading a sample file), a quarter of the usual default.
    static constexpr std::size_t default_stack_bytes = std::size_t{2} << 20;

    // Runs `body` on a new thread with a stack of `stack_bytes`. Anything `body` throws ends the
    // thread there: nothing leaves it. The system's error when no thread can be started.
    static std::expected<WorkerThread, SystemError> start(
        std::function<void()> body, std::size_t stack_bytes = default_stack_bytes);

    WorkerThread() = default;
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    bool joinable() const { return started_; }
    // Waits for the thread to end.
    void join();

private:
    explicit WorkerThread(pthread_t thread) : thread_(thread), started_(true) {}

    pthread_t thread_{};
    bool started_ = false;
};

}  // namespace common
