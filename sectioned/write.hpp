#pragma once
// The two routines every writer of the format uses: one blank line between blocks, and nested
// blocks written back with their headings.

#include <cstddef>
#include <string>

#include "sectioned/instance.hpp"

namespace sectioned {

// Appends one LF unless `out` is empty or already ends with a blank line.
void separate(std::string& out);

// Writes the instance as a heading of depth + 2 '#' characters, its lines verbatim and its
// children one level deeper, each block after a blank line.
void serialize_instance(std::string& out, const Instance& instance, std::size_t depth);

}  // namespace sectioned
