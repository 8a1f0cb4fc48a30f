/*
 * Trims a block tree recursively, keeping each block's line number in step with its first
 * remaining body line.
 */
#include "sectioned/instance.hpp"

#include <algorithm>

#include "sectioned/lines.hpp"

namespace sectioned {

void trim_blank_edges(Instance& instance) {
    auto& lines = instance.lines;
    const auto first = std::find_if_not(lines.begin(), lines.end(),
                                        [](const std::string& l) { return is_blank(l); });
    instance.line += static_cast<std::size_t>(first - lines.begin());
    lines.erase(lines.begin(), first);
    while (!lines.empty() && is_blank(lines.back())) lines.pop_back();
    for (Instance& child : instance.children) trim_blank_edges(child);
}

}  // namespace sectioned
