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

// The lines of a body text as a block hands them to a parser: split at LF, a last line without
// LF counted, a final LF opening no empty line.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace serialize_test
