#pragma once
// Readable test failures for colours.

#include <ostream>

#include "workbench/colour.hpp"

namespace workbench {

inline void PrintTo(const Rgba8& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

}  // namespace workbench
