#pragma once
// A nested block of a sectioned document: a '##' (or deeper) heading with its body lines and
// the blocks one level below it.

#include <cstddef>
#include <string>
#include <vector>

namespace sectioned {

struct Instance {
    std::string name;
    std::vector<std::string> lines;  // the block's own body lines, not its sub-blocks'
    std::vector<Instance> children;
    std::size_t line = 0;  // 1-based source line of the first body line after trimming

    bool operator==(const Instance&) const = default;
};

// Removes blank lines at both ends of the instance's lines (moving `line` past the leading
// ones), and does the same for every child.
void trim_blank_edges(Instance& instance);

}  // namespace sectioned
