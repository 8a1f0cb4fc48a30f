#pragma once
// The error of every section body parser and of the program loader. A `Line` error carries the
// line counted from 1 at the block's first body line; the document layer decides whether that
// number is later shifted to the file line.

#include <cstddef>
#include <string>
#include <variant>

#include "common/error.hpp"

namespace track::format {

class ParseError final : public common::ErrorBase {
public:
    struct Line {
        std::size_t line;
        std::string message;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Document {
        std::string message;
        friend bool operator==(const Document&, const Document&) = default;
    };
    // An import that could not be read; `error` is the text of the input/output error.
    struct ImportRead {
        std::string path;
        std::string error;
        friend bool operator==(const ImportRead&, const ImportRead&) = default;
    };
    struct ImportDownload {
        std::string url;
        std::string message;
        friend bool operator==(const ImportDownload&, const ImportDownload&) = default;
    };
    using Variant = std::variant<Line, Document, ImportRead, ImportDownload>;

    ParseError(Variant v) : value_(std::move(v)) {}

    std::string message() const override;
    const Variant& value() const { return value_; }

    friend bool operator==(const ParseError& a, const ParseError& b) {
        return a.value_ == b.value_;
    }

private:
    Variant value_;
};

// A `Line` error.
ParseError err(std::size_t line, std::string message);
// A `Document` error.
ParseError document_err(std::string message);

}  // namespace track::format
