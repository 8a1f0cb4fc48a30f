/*
 * Builds the message text for whichever alternative the error holds.
 */
#include "sectioned/meta_error.hpp"

#include <fmt/format.h>

#include "common/overloaded.hpp"

namespace sectioned {

std::string MetaError::message() const {
    // No catch-all branch here, so an alternative added to Variant does not compile until it has
    // its own text. EmptyValue with "title" reads "meta '@title' needs a value".
    return std::visit(
        common::Overloaded{
            [](const EmptyValue& e) { return fmt::format("meta '@{}' needs a value", e.name); },
            [](const UnknownDirective& e) {
                return fmt::format("unknown meta directive '@{}'", e.name);
            },
            [](const NotADirective& e) {
                return fmt::format("expected a '@directive value' line, got '{}'", e.line);
            },
            [](const UnknownSubsection& e) {
                return fmt::format("unknown meta subsection '## {}'", e.name);
            },
        },
        variant_);
}

}  // namespace sectioned
