#pragma once
// A panel that a window shows: draws its contents into an area and names itself.

#include <string>

#include "workbench/area.hpp"

namespace workbench {

class Panel {
public:
    virtual ~Panel() = default;
    virtual void ui(Area& area) = 0;
    virtual std::string title() const = 0;
};

}  // namespace workbench
