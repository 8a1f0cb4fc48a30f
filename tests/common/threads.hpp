#pragma once
// How many threads this process runs, for tests that check where work runs.

#include <cstddef>
#include <filesystem>

namespace test_threads {

// Threads of this process alive now.
inline std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

}  // namespace test_threads
