#pragma once
// The built-in instrument libraries: fixed track texts addressed by "std:" names.

#include <span>
#include <string_view>

namespace track::format::source {

struct Library {
    std::string_view name;  // the full "std:" name
    std::string_view text;  // a complete track document in canonical layout
};

// Every library, "std:instruments" (which imports the five others) included.
std::span<const Library> libraries();

}  // namespace track::format::source
