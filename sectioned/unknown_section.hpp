#pragma once
// A top-level section whose title no kind claims, kept whole so that it is written back.

#include <string>
#include <vector>

#include "sectioned/instance.hpp"

namespace sectioned {

struct UnknownSection {
    std::string title;
    std::vector<std::string> preamble;
    std::vector<Instance> instances;  // with all nested levels

    // '# title', the preamble after a blank line, then the blocks as they were nested.
    void serialize(std::string& out) const;

    bool operator==(const UnknownSection&) const = default;
};

}  // namespace sectioned
