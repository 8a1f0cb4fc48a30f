#pragma once
// The container's error: what can go wrong while splitting, checking and reading a sectioned
// document, and the wrappers that carry the errors of section bodies and imported documents.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>

#include "common/error.hpp"

namespace sectioned {

class ParseError final : public common::ErrorBase {
public:
    // A heading of level 2 or deeper with no heading one level above it.
    struct SubheaderWithoutHeader {};
    // A document preamble line that is neither blank nor an `@` line (strict mode).
    struct StrayLine {
        std::string line;  // trimmed
    };
    // An error of a section body or of the Meta block, shown as it is. Transparent in the
    // cause chain: its cause is the wrapped error's own cause.
    struct Section {
        common::AnyError source;
    };
    // An error at a line; `shifted` turns block-relative lines into file lines.
    struct SectionAt {
        std::size_t line;
        common::AnyError source;
    };
    // An error inside an imported document; `path` is the resolved import path as text.
    struct Import {
        std::string path;
        std::shared_ptr<const ParseError> source;  // never null
    };
    // An import `limit` levels below the document that imports another (`path`, resolved). It
    // is not wrapped in the imports above it, so that the message stays one short line.
    struct ImportsTooDeep {
        std::string path;
        std::size_t limit;
    };
    using Variant =
        std::variant<SubheaderWithoutHeader, StrayLine, Section, SectionAt, Import, ImportsTooDeep>;

    ParseError(SubheaderWithoutHeader v) : variant_(v) {}
    ParseError(StrayLine v) : variant_(std::move(v)) {}
    ParseError(Section v) : variant_(std::move(v)) {}
    ParseError(SectionAt v) : variant_(std::move(v)) {}
    ParseError(Import v);
    ParseError(ImportsTooDeep v) : variant_(std::move(v)) {}

    static ParseError subheader_without_header() { return SubheaderWithoutHeader{}; }
    static ParseError stray_line(std::string line) { return StrayLine{std::move(line)}; }
    static ParseError section(common::AnyError source) { return Section{std::move(source)}; }
    static ParseError section_at(std::size_t line, common::AnyError source) {
        return SectionAt{line, std::move(source)};
    }
    static ParseError import(std::string path, ParseError source);

    // The same error with a `SectionAt` line counted from `offset` (the file line of the block's
    // first body line) instead of from 1; every other variant is returned unchanged.
    static ParseError shifted(ParseError error, std::size_t offset);

    const Variant& variant() const { return variant_; }
    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&variant_);
    }

    std::string message() const override;
    const common::ErrorBase* cause() const override;

private:
    Variant variant_;
};

}  // namespace sectioned
