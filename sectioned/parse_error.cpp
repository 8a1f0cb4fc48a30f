/*
 * Builds, adjusts and prints container errors, which can nest. Wrapping an error in an import adds
 * one layer, and the message is put together by asking each layer for its source's message in
 * turn. The cause chain follows the same links, except that a plain section wrapper is skipped.
 */
#include "sectioned/parse_error.hpp"

#include <fmt/format.h>

#include "common/overloaded.hpp"

namespace sectioned {

ParseError::ParseError(Import v) : variant_(std::move(v)) {}

// The source sits behind a shared pointer because an error cannot contain itself by value; copies
// of the wrapper share that one source.
ParseError ParseError::import(std::string path, ParseError source) {
    return Import{std::move(path), std::make_shared<const ParseError>(std::move(source))};
}

ParseError ParseError::shifted(ParseError error, std::size_t offset) {
    if (auto* at = std::get_if<SectionAt>(&error.variant_)) {
        // offset + line - 1, kept from wrapping below zero for a line 0 at offset 0.
        const std::size_t sum = offset + at->line;
        at->line = sum == 0 ? 0 : sum - 1;
    }
    return error;
}

std::string ParseError::message() const {
    return std::visit(
        common::Overloaded{
            [](const SubheaderWithoutHeader&) {
                return std::string("subheader without an enclosing header");
            },
            [](const StrayLine& e) { return fmt::format("line outside any section: {}", e.line); },
            [](const Section& e) { return e.source.message(); },
            [](const SectionAt& e) {
                return fmt::format("line {}: {}", e.line, e.source.message());
            },
            [](const Import& e) {
                return fmt::format("in import {}: {}", e.path, e.source->message());
            },
            [](const ImportsTooDeep& e) {
                return fmt::format("in import {}: imports nested more than {} deep", e.path,
                                   e.limit);
            },
        },
        variant_);
}

// A plain section already prints its source's whole message, so returning that source would show
// it twice. The pointer refers to an error held by this one, so it must not outlive it.
const common::ErrorBase* ParseError::cause() const {
    return std::visit(
        common::Overloaded{
            [](const Section& e) { return e.source.cause(); },
            [](const SectionAt& e) { return &e.source.get(); },
            [](const Import& e) -> const common::ErrorBase* { return e.source.get(); },
            [](const auto&) -> const common::ErrorBase* { return nullptr; },
        },
        variant_);
}

}  // namespace sectioned
