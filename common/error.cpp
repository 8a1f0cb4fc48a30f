/*
 * Counts a chain of wrapped errors by following cause() to null.
 */
#include "common/error.hpp"

namespace common {

int chain_length(const ErrorBase& error) {
    int n = 1;
    for (const ErrorBase* e = error.cause(); e != nullptr; e = e->cause()) ++n;
    return n;
}

}  // namespace common
