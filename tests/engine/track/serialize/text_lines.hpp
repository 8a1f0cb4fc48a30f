#pragma once
// Written text split back into its lines, as the readers take them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace serialize_test {

// The lines of `text`, which must end with a line feed.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_TRUE(current.empty()) << "text does not end with LF: " << text;
    return lines;
}

}  // namespace serialize_test
