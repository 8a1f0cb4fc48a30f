#include "engine/track/player/render_pool.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/usable_cpus.hpp"
#include "engine/track/player/feed_pool.hpp"

namespace {

using track::player::FeedPool;
using track::player::RenderPool;

// What the tasks of a batch saw: how often each index ran, and on which threads.
struct Record {
    explicit Record(std::size_t count) : runs(count) {}

    void ran(std::size_t i) {
        std::lock_guard lock(mutex);
        ++runs.at(i);
        threads.insert(std::this_thread::get_id());
    }

    std::mutex mutex;
    std::vector<int> runs;
    std::set<std::thread::id> threads;
};

TEST(RenderPool, EveryIndexRunsOnceOnTheWorkersWhileTheCallerWaits) {
    for (const std::size_t workers : {1u, 3u}) {
        RenderPool pool(workers);
        ASSERT_EQ(pool.worker_count(), workers);
        for (const std::size_t count : {0u, 1u, 2u, 100u}) {
            Record record(count);
            pool.run(count, [&](std::size_t i) { record.ran(i); });
            EXPECT_THAT(record.runs, testing::Each(1)) << workers << " workers, " << count;
            EXPECT_LE(record.threads.size(), workers);
            EXPECT_FALSE(record.threads.contains(std::this_thread::get_id()));
        }
    }
}

// Each pool of the process has a worker per CPU the process may run on: never more than its
// affinity mask holds (the suite also runs this under `taskset` with one CPU, see the
// test list), whatever the machine has.
TEST(RenderPool, ThePoolsOfTheProcessHaveOneWorkerPerUsableCpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const auto in_mask = static_cast<std::size_t>(CPU_COUNT(&allowed));
    RenderPool& pool = RenderPool::shared();
    EXPECT_EQ(&pool, &RenderPool::shared());
    EXPECT_EQ(pool.worker_count(), common::usable_cpus());
    EXPECT_EQ(FeedPool::shared().worker_count(), common::usable_cpus());
    EXPECT_GE(pool.worker_count(), 1u);
    EXPECT_LE(pool.worker_count(), in_mask);
}

TEST(RenderPool, TasksThatWaitOnTasksFinish) {
    // More waiting tasks than workers: without the waiting workers running the queued tasks
    // themselves, every worker would wait for tasks that no thread is left to run.
    for (const std::size_t workers : {1u, 2u}) {
        RenderPool pool(workers);
        std::atomic<int> inner{0};
        Record outer(6);
        pool.run(6, [&](std::size_t i) {
            pool.run(5, [&](std::size_t) { inner.fetch_add(1); });
            outer.ran(i);
        });
        EXPECT_EQ(inner.load(), 30) << workers;
        EXPECT_THAT(outer.runs, testing::Each(1));
    }
}

TEST(RenderPool, CallersOnSeveralThreadsShareTheWorkers) {
    RenderPool pool(2);
    constexpr std::size_t count = 200;
    std::vector<std::vector<std::size_t>> results(3, std::vector<std::size_t>(count));
    {
        std::vector<std::jthread> callers;
        for (std::size_t c = 0; c < results.size(); ++c)
            callers.emplace_back([&, c] {
                for (int round = 0; round < 5; ++round)
                    pool.run(count, [&](std::size_t i) { results[c][i] += i * (c + 1); });
            });
    }
    for (std::size_t c = 0; c < results.size(); ++c)
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(results[c][i], 5 * i * (c + 1)) << c << " " << i;
}

TEST(RenderPool, TheLowestIndexThatThrewIsRethrownOnceAllHaveRun) {
    for (const std::size_t workers : {0u, 2u}) {  // none started: the caller runs them
        RenderPool pool(workers);
        Record record(10);
        try {
            pool.run(10, [&](std::size_t i) {
                record.ran(i);
                if (i == 7) throw std::runtime_error("seven");
                if (i == 3) throw std::runtime_error("three");
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "three") << workers;
        }
        EXPECT_THAT(record.runs, testing::Each(1)) << workers;
        if (workers == 0) {
            EXPECT_THAT(record.threads, testing::ElementsAre(std::this_thread::get_id()));
        }
    }
}

}  // namespace
