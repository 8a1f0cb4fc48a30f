/*
 * Turns a parse error into text, with the wording chosen by the kind of error the variant holds,
 * and builds the two plain kinds, line and document, for the parsers.
 */
#include "engine/track/format/parse_error.hpp"

#include <fmt/format.h>

#include "common/overloaded.hpp"

namespace track::format {

std::string ParseError::message() const {
    // There is one lambda per alternative, so a new kind of error without its own lambda here does
    // not compile.
    return std::visit(
        common::Overloaded{
            [](const Line& e) { return fmt::format("line {}: {}", e.line, e.message); },
            [](const Document& e) { return e.message; },
            [](const ImportRead& e) {
                return fmt::format("import '{}': read error: {}", e.path, e.error);
            },
            [](const ImportDownload& e) {
                return fmt::format("import download '{}': {}", e.url, e.message);
            },
        },
        value_);
}

ParseError err(std::size_t line, std::string message) {
    return ParseError(ParseError::Line{line, std::move(message)});
}

ParseError document_err(std::string message) {
    return ParseError(ParseError::Document{std::move(message)});
}

}  // namespace track::format
