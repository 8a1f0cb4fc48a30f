/*
 * Turns free text into pieces of file names and numbers the repeats, checking each against the set
 * of names handed out before.
 */
#include "cli/stem_names.hpp"

#include <fmt/format.h>

namespace cli {

std::string file_name_part(std::string_view name, std::size_t max_bytes) {
    std::string part;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = c == '/' || c == '\\' || c == '.' || byte < 0x20 || byte == 0x7f;
        part.push_back(unsafe ? '_' : c);
    }
    if (part.size() > max_bytes) {
        // part[cut] is the first byte dropped. With max_bytes 4, "abcé" is five bytes and the cut
        // falls on the second byte of "é", so it moves back to 3 and leaves "abc".
        std::size_t cut = max_bytes;
        // Not inside a character: back to the start of the one the cut falls in.
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;
        part.resize(cut);
    }
    if (part.empty()) part = "_";
    return part;
}

std::string UniqueNames::take(const std::string& stem, std::string_view extension) {
    std::string name = stem + std::string(extension);
    // Numbered names are checked too: with "a" and "a-2" both taken, another "a" becomes "a-3".
    for (int n = 2; taken_.contains(name); ++n) name = fmt::format("{}-{}{}", stem, n, extension);
    taken_.insert(name);
    return name;
}

}  // namespace cli
