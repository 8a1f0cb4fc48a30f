#pragma once
// Importing one document into a section set, and the resolution of a document's imports.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

#include "sectioned/document.hpp"
#include "sectioned/imports.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/sections.hpp"

namespace sectioned {

// Imports nested below one another at most: deep enough for any library of libraries.
inline constexpr std::size_t max_import_depth = 64;

// Imports the document `import` names into `sections`, then that document's own imports, each
// against its own directory. A document already in `visited` (by cache key) is not imported
// again, which also ends cycles. A failure names every import on the way, outermost first:
// "in import a: in import b: line 4: ...". `depth` counts the imports on the way, this one
// included; past `max_import_depth` the import fails with ImportsTooDeep, so that a long chain of
// files cannot exhaust the stack.
template <Sections S>
std::expected<void, ParseError> load_import(S& sections,
                                            const std::optional<std::filesystem::path>& base_dir,
                                            const Import& import, bool refresh_this,
                                            bool refresh_all, bool strict, const Loader& loader,
                                            Visited& visited, std::size_t depth) {
    const std::filesystem::path resolved = resolve_import_path(base_dir, import.path);
    if (!visited.insert(cache_key(resolved)).second) return {};
    if (depth > max_import_depth)
        return std::unexpected(
            ParseError(ParseError::ImportsTooDeep{display_path(resolved), max_import_depth}));
    const std::optional<std::string> text = loader(resolved, refresh_this);
    if (!text) return {};
    auto imported = Document<S>::parse_with(*text, strict);
    if (!imported)
        return std::unexpected(ParseError::import(display_path(resolved), imported.error()));

    imported->sections.set_origin(resolved);
    if (import.alias) imported->sections.qualify_collisions(sections, *import.alias);
    sections.merge_first_wins(std::move(imported->sections));

    std::optional<std::filesystem::path> dir;
    if (resolved.has_parent_path()) dir = resolved.parent_path();
    for (const Import& inner : parse_imports(imported->preamble)) {
        auto loaded = load_import(sections, dir, inner, refresh_all || inner.refresh, refresh_all,
                                  strict, loader, visited, depth + 1);
        if (!loaded && std::holds_alternative<ParseError::ImportsTooDeep>(loaded.error().variant()))
            return loaded;
        if (!loaded)
            return std::unexpected(
                ParseError::import(display_path(resolved), std::move(loaded.error())));
    }
    return {};
}

template <Sections S>
std::expected<void, ParseError> Document<S>::resolve_imports_with_strictness(
    Document& document, const std::optional<std::filesystem::path>& base_dir, bool refresh_all,
    bool strict, const Loader& loader) {
    if (strict) {
        if (auto checked = reject_stray_meta(document.preamble); !checked) return checked;
    }
    Visited visited;
    for (const Import& import : parse_imports(document.preamble)) {
        auto loaded =
            load_import(document.sections, base_dir, import, refresh_all || import.refresh,
                        refresh_all, strict, loader, visited, 1);
        if (!loaded) return loaded;
    }
    return {};
}

}  // namespace sectioned
