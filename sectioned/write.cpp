#include "sectioned/write.hpp"

namespace sectioned {

void separate(std::string& out) {
    if (!out.empty() && !out.ends_with("\n\n")) out += '\n';
}

void serialize_instance(std::string& out, const Instance& instance, std::size_t depth) {
    separate(out);
    out.append(depth + 2, '#');
    out += ' ';
    out += instance.name;
    out += '\n';
    for (const std::string& line : instance.lines) {
        out += line;
        out += '\n';
    }
    for (const Instance& child : instance.children) serialize_instance(out, child, depth + 1);
}

}  // namespace sectioned
