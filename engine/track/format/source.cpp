/*
 * Turns a path into document text by trying the built-in table, then refusing URLs, then reading
 * the disk. The order matters: a "std:" path is settled in the first step, so a mistyped library
 * name ends in an error and is not looked up as a file.
 */
#include "engine/track/format/source.hpp"

#include "common/text.hpp"
#include "engine/track/format/source_library.hpp"
#include "sectioned/imports.hpp"
#include "sectioned/source_loader.hpp"

namespace track::format::source {

bool is_std_path(const std::filesystem::path& path) {
    const std::string& text = path.native();
    return common::is_valid_utf8(text) && text.starts_with("std:");
}

// The match covers the whole name, prefix included, so "drums" finds nothing while "std:drums"
// does.
std::optional<std::string_view> std_source(std::string_view name) {
    for (const Library& library : libraries())
        if (library.name == name) return library.text;
    return std::nullopt;
}

std::optional<std::string_view> std_import(const std::filesystem::path& path) {
    if (!is_std_path(path)) return std::nullopt;
    return std_source(path.native());
}

std::expected<std::string, ParseError> read_source(const std::filesystem::path& path) {
    if (is_std_path(path)) {
        if (auto text = std_source(path.native())) return std::string(*text);
        return std::unexpected(ParseError(ParseError::ImportRead{
            path.native(), "unknown std import (enable the 'std-instruments' feature)"}));
    }
    // The URL test works on the display form and precedes the read, so a URL gets its own error
    // kind.
    const std::string shown = sectioned::display_path(path);
    if (sectioned::is_url(shown))
        return std::unexpected(
            ParseError(ParseError::ImportDownload{shown, "the 'online' feature is disabled"}));
    auto text = sectioned::read_text_file(path);
    if (!text)
        return std::unexpected(ParseError(ParseError::ImportRead{shown, text.error().message()}));
    return std::move(*text);
}

}  // namespace track::format::source
