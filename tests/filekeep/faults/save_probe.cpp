// Saves once, for tests that run it under the fault library: `save_probe <path> <text>
// <backups>` saves `text` to `path` keeping that many backup generations and prints "saved", or
// the error's line, exiting 0 or 1.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filekeep/save_file.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const auto saved =
        filekeep::save_file(argv[1], argv[2], static_cast<std::size_t>(std::atoi(argv[3])));
    std::puts(saved ? "saved" : saved.error().message().c_str());
    return saved ? 0 : 1;
}
