/*
 * Reads a Meta block into its fields and writes those fields back as text. Reading takes the
 * directive lines first, then the sub-blocks, and stops at the first thing it does not know.
 * Writing uses a fixed order of title, author, description and tags, whatever order the source
 * had. Where a directive or sub-block is repeated, the last one wins.
 */
#include "sectioned/meta.hpp"

#include "common/text.hpp"
#include "sectioned/meta_error.hpp"
#include "sectioned/write.hpp"

namespace sectioned {

namespace {

// The plain section wrapper holds no line number, so the user sees just the MetaError text.
std::unexpected<ParseError> fail(MetaError::Variant error) {
    return std::unexpected(ParseError::section(MetaError(std::move(error))));
}

// Byte index of the first Unicode white-space character, or npos.
std::size_t find_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const common::Decoded d = common::decode_utf8(text, i);
        if (d.valid && common::is_white_space(d.value)) return i;
        // Steps by whole decoded characters, so the index returned is always the start of one.
        i += d.length;
    }
    return std::string_view::npos;
}

// Adds at most one line break, so `out` must already end its last line; a text that ends in a
// blank line gets no second one.
void blank_line_before(std::string& out) {
    if (!out.ends_with("\n\n")) out += '\n';
}

}  // namespace

std::expected<Meta, ParseError> Meta::from_block(std::span<const std::string> preamble,
                                                 std::span<const Instance> instances) {
    Meta meta;
    for (const std::string& raw : preamble) {
        const std::string_view line = common::trim(raw);
        if (line.empty()) continue;
        if (!line.starts_with('@')) return fail(MetaError::NotADirective{std::string(line)});
        const std::string_view rest = line.substr(1);
        const std::size_t space = find_white_space(rest);
        // The line is already trimmed, so a bare "@title" has no white space left and ends here.
        // This comes before the name check: a bare unknown directive is also reported as lacking a
        // value.
        if (space == std::string_view::npos) return fail(MetaError::EmptyValue{std::string(rest)});
        const std::string_view name = rest.substr(0, space);
        // Unicode white space can take several bytes, so the decoded length is skipped instead of
        // one byte.
        const std::size_t space_length = common::decode_utf8(rest, space).length;
        const std::string value(common::trim_start(rest.substr(space + space_length)));
        if (name == "title")
            meta.title = value;
        else if (name == "author")
            meta.author = value;
        else
            return fail(MetaError::UnknownDirective{std::string(name)});
    }
    for (const Instance& block : instances) {
        if (block.name == "Tags") {
            // A second Tags block replaces the tags of the first instead of adding to them.
            meta.tags.clear();
            for (const std::string& line : block.lines)
                if (const std::string_view tag = common::trim(line); !tag.empty())
                    meta.tags.emplace_back(tag);
        } else if (block.name == "Description") {
            std::string text;
            for (std::size_t i = 0; i < block.lines.size(); ++i) {
                // The break goes between lines, not after the last, so splitting at LF in
                // serialize gives the same lines back. A block without lines still sets an empty
                // description.
                if (i > 0) text += '\n';
                text += block.lines[i];
            }
            meta.description = std::move(text);
        } else {
            return fail(MetaError::UnknownSubsection{block.name});
        }
    }
    return meta;
}

void Meta::serialize(std::string& out) const {
    // Tests presence, not content: a description that is set but empty still writes its heading.
    if (!title && !author && !description && tags.empty()) return;
    separate(out);
    out += "# Meta\n";
    if (title || author) {
        out += '\n';
        if (title) out += "@title " + *title + '\n';
        if (author) out += "@author " + *author + '\n';
    }
    if (description) {
        blank_line_before(out);
        out += "## Description\n\n";
        std::string_view rest = *description;
        // Runs at least once, even for an empty description; "a\nb" writes a, then b, and the
        // piece without LF ends the loop.
        while (true) {
            const std::size_t lf = rest.find('\n');
            append_line(out, rest.substr(0, lf));
            if (lf == std::string_view::npos) break;
            rest.remove_prefix(lf + 1);
        }
    }
    if (!tags.empty()) {
        blank_line_before(out);
        out += "## Tags\n\n";
        for (const std::string& tag : tags) append_line(out, tag);
    }
}

}  // namespace sectioned
