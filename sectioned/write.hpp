#pragma once
// The two routines every writer of the format uses: one blank line between blocks, and nested
// blocks written back with their headings.

#include <cstddef>
#include <string>
#include <string_view>

#include "sectioned/instance.hpp"

namespace sectioned {

// Appends one LF unless `out` is empty or already ends with a blank line.
void separate(std::string& out);

// Appends one body line and its LF so that it reads back as the same line: a line ending in CR
// gets a second CR (the reader takes one CR before the LF as part of the line ending), and a line
// starting with '#' gets one leading space (it would otherwise read back as a heading; every body
// grammar that can hold such a text trims its lines).
void append_line(std::string& out, std::string_view line);

// Writes the instance as a heading of depth + 2 '#' characters, its lines verbatim and its
// children one level deeper, each block after a blank line.
void serialize_instance(std::string& out, const Instance& instance, std::size_t depth);

}  // namespace sectioned
