#include "sectioned/meta_error.hpp"

#include <fmt/format.h>

namespace sectioned {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string MetaError::message() const {
    return std::visit(
        Overloaded{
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
