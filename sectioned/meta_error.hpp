/*
 * Holds one of four small structs, each carrying the piece of source text its message quotes.
 */
#pragma once
// What can be wrong in a '# Meta' block. Reaches callers wrapped in ParseError::Section.

#include <string>
#include <variant>

#include "common/error.hpp"

namespace sectioned {

class MetaError final : public common::ErrorBase {
public:
    // The name is kept without its '@', which the message adds back; the same goes for
    // UnknownDirective.
    struct EmptyValue {
        std::string name;
    };
    struct UnknownDirective {
        std::string name;
    };
    struct NotADirective {
        std::string line;  // trimmed
    };
    // The heading text without its '##', for a block that is neither Description nor Tags.
    struct UnknownSubsection {
        std::string name;
    };
    using Variant = std::variant<EmptyValue, UnknownDirective, NotADirective, UnknownSubsection>;

    MetaError(Variant v) : variant_(std::move(v)) {}

    const Variant& variant() const { return variant_; }
    // Null when the error holds another alternative.
    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&variant_);
    }

    std::string message() const override;

private:
    Variant variant_;
};

}  // namespace sectioned
