#pragma once
// A whole sectioned document over a set of section kinds S (see sections.hpp): its preamble
// (with the '@import' lines), the Meta block, the typed sections, and the sections no kind
// claims, kept for writing back.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sectioned/imports.hpp"
#include "sectioned/meta.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/sections.hpp"
#include "sectioned/split.hpp"
#include "sectioned/stray_meta.hpp"
#include "sectioned/unknown_section.hpp"
#include "sectioned/write.hpp"

namespace sectioned {

template <Sections S>
struct Document {
    std::vector<std::string> preamble;  // lines before the first heading, exactly as split
    Meta meta;
    S sections;
    std::vector<UnknownSection> unknown;

    // All or nothing: the first error of splitting, of the strict preamble check, of the Meta
    // block or of any item ends it. A second '# Meta' replaces the first.
    static std::expected<Document, ParseError> parse_with(std::string_view text, bool strict) {
        auto split = split_document(text);
        if (!split) return std::unexpected(std::move(split.error()));
        if (strict) {
            if (auto checked = reject_stray_meta(split->preamble); !checked)
                return std::unexpected(std::move(checked.error()));
        }
        Document document;
        document.preamble = std::move(split->preamble);
        for (TopSection& section : split->sections) {
            if (section.title == "Meta") {
                auto meta = Meta::from_block(section.preamble, section.instances);
                if (!meta) return std::unexpected(std::move(meta.error()));
                document.meta = std::move(*meta);
                continue;
            }
            auto claimed = document.sections.try_parse_into(section.title, section.preamble,
                                                            section.instances);
            if (!claimed) return std::unexpected(std::move(claimed.error()));
            if (!*claimed)
                document.unknown.push_back(UnknownSection{std::move(section.title),
                                                          std::move(section.preamble),
                                                          std::move(section.instances)});
        }
        return document;
    }

    // Preamble verbatim, Meta, the sections in the set's order, then the unknown sections;
    // blocks separated by exactly one blank line.
    std::string serialize() const {
        std::string out;
        for (const std::string& line : preamble) append_line(out, line);
        meta.serialize(out);
        sections.serialize(out);
        for (const UnknownSection& section : unknown) section.serialize(out);
        return out;
    }

    // Merges the documents named by the '@import' lines of the preamble, depth first, into
    // `document.sections` (first definition of a name wins). `base_dir` is the directory of the
    // document; `loader` gives the text of a resolved import, or nothing to skip it. With
    // `strict`, the preamble of the document and of every import must hold only blank and '@'
    // lines. Defined in load_import.hpp.
    static std::expected<void, ParseError> resolve_imports_with_strictness(
        Document& document, const std::optional<std::filesystem::path>& base_dir, bool refresh_all,
        bool strict, const Loader& loader);

    bool operator==(const Document&) const = default;
};

}  // namespace sectioned

#include "sectioned/load_import.hpp"
