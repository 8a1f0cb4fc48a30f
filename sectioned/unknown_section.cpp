/*
 * Writes an unclaimed section back through the shared line and block writers; starting at depth 0
 * puts its blocks under '##' headings.
 */
#include "sectioned/unknown_section.hpp"

#include "sectioned/write.hpp"

namespace sectioned {

void UnknownSection::serialize(std::string& out) const {
    separate(out);
    out += "# ";
    out += title;
    out += '\n';
    if (!preamble.empty()) {
        out += '\n';
        for (const std::string& line : preamble) append_line(out, line);
    }
    for (const Instance& instance : instances) serialize_instance(out, instance, 0);
}

}  // namespace sectioned
