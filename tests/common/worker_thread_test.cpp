#include "common/worker_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <new>
#include <stdexcept>

namespace {

std::size_t own_stack_size() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return 0;
    ::pthread_attr_getstacksize(&attributes, &size);
    ::pthread_attr_destroy(&attributes);
    return size;
}

TEST(WorkerThread, RunsWithTheStackAskedFor) {
    for (const std::size_t stack :
         {std::size_t{1} << 20, common::WorkerThread::default_stack_bytes}) {
        std::size_t seen = 0;
        auto thread = common::WorkerThread::start([&] { seen = own_stack_size(); }, stack);
        ASSERT_TRUE(thread.has_value());
        thread->join();
        // The C library may hand over the cached stack of a thread that has ended, if it is no
        // more than four times the size.
        EXPECT_GE(seen, stack);
        EXPECT_LE(seen, 4 * stack);
    }
}

// Whatever the body throws (running out of memory among it) ends its thread, not the process.
TEST(WorkerThread, NothingThrownLeavesTheThread) {
    std::atomic<int> ran{0};
    {
        auto a = common::WorkerThread::start([&] {
            ++ran;
            throw std::bad_alloc();
        });
        auto b = common::WorkerThread::start([&] {
            ++ran;
            throw std::runtime_error("no");
        });
        ASSERT_TRUE(a.has_value() && b.has_value());
        common::WorkerThread moved = std::move(*a);
        EXPECT_FALSE(a->joinable());
        EXPECT_TRUE(moved.joinable());
    }  // both joined here
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace
