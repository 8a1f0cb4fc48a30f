/*
 * Appends blocks, lines and separators to one string, whose current ending alone decides whether a
 * separator is due.
 */
#include "sectioned/write.hpp"

namespace sectioned {

void separate(std::string& out) {
    // Text ending in one LF gains a second; text ending in two gains none.
    if (!out.empty() && !out.ends_with("\n\n")) out += '\n';
}

void append_line(std::string& out, std::string_view line) {
    if (line.starts_with('#')) out += ' ';
    out += line;
    if (line.ends_with('\r')) out += '\r';
    out += '\n';
}

void serialize_instance(std::string& out, const Instance& instance, std::size_t depth) {
    separate(out);
    out.append(depth + 2, '#');
    out += ' ';
    out += instance.name;
    out += '\n';
    for (const std::string& line : instance.lines) append_line(out, line);
    for (const Instance& child : instance.children) serialize_instance(out, child, depth + 1);
}

}  // namespace sectioned
