#pragma once
// File names for stems, made from song and layer names that come from the document: each name
// becomes one safe part of a file name, and the whole names are kept apart.

#include <set>
#include <string>
#include <string_view>

namespace cli {

// `name` as part of a file name: '/', '\', '.', and control characters become '_', so that the
// result never leaves its folder, hides, or reads as a relative path; at most `max_bytes` bytes,
// cut between UTF-8 characters; "_" for an empty name.
std::string file_name_part(std::string_view name, std::size_t max_bytes = 100);

// Hands out file names once each: a name already taken gets "-2", "-3", ... before its
// extension.
class UniqueNames {
public:
    // The first free one of `stem` + `extension`, `stem`-2 + `extension`, ...; taken from now on.
    std::string take(const std::string& stem, std::string_view extension);

private:
    std::set<std::string> taken_;
};

}  // namespace cli
