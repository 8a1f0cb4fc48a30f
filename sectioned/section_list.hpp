#pragma once
// The ordered named items of one section kind, with the operations imports need: collisions,
// renames, first-wins merging and origins. Written once for every kind.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/renames.hpp"
#include "sectioned/section.hpp"
#include "sectioned/write.hpp"

namespace sectioned {

// One item: the '##' heading's name, the parsed value, and the resolved path of the imported
// document it came from (none for the document's own items).
template <class T>
struct Named {
    std::string name;
    T value;
    std::optional<std::filesystem::path> origin;

    bool operator==(const Named&) const = default;
};

// Names need not be unique: lookups take the first item of a name.
template <Section T>
struct SectionList {
    std::vector<std::string> preamble;  // lines before the first '##' of every section of the kind
    std::vector<Named<T>> items;

    static constexpr std::string_view title() { return section_title<T>(); }

    // Parses every block; the first error ends it and nothing is kept.
    static std::expected<SectionList, ParseError> from_blocks(std::span<const Instance> instances) {
        SectionList list;
        list.items.reserve(instances.size());
        for (const Instance& instance : instances) {
            auto value = parse_nested<T>(instance);
            if (!value) return std::unexpected(std::move(value.error()));
            list.items.push_back(Named<T>{instance.name, std::move(*value), std::nullopt});
        }
        return list;
    }

    // The first item of that exact name, or null.
    const Named<T>* find(std::string_view name) const {
        for (const Named<T>& item : items)
            if (item.name == name) return &item;
        return nullptr;
    }

    // The value of the first item of that exact name, or null.
    const T* get(std::string_view name) const {
        const Named<T>* item = find(name);
        return item ? &item->value : nullptr;
    }

    // prefix::name for every name of this list that `other` also has.
    Renames collisions(const SectionList& other, std::string_view prefix) const {
        std::unordered_set<std::string_view> theirs;
        for (const Named<T>& item : other.items) theirs.insert(item.name);
        Renames renames;
        for (const Named<T>& item : items)
            if (theirs.contains(item.name) && !renames.contains(item.name))
                renames.emplace(item.name, std::string(prefix) + "::" + item.name);
        return renames;
    }

    // Renames item names and every reference inside the values, each name looked up once.
    void apply_renames(const Renames& renames) {
        if (renames.empty()) return;
        for (Named<T>& item : items) {
            rename(item.name, renames);
            rename_references(item.value, renames);
        }
    }

    // Appends the other list's preamble and those of its items whose name this list does not
    // hold yet (counting items appended by this merge).
    void merge_first_wins(SectionList&& other) {
        preamble.insert(preamble.end(), std::make_move_iterator(other.preamble.begin()),
                        std::make_move_iterator(other.preamble.end()));
        std::unordered_set<std::string> present;
        for (const Named<T>& item : items) present.insert(item.name);
        for (Named<T>& item : other.items)
            if (present.insert(item.name).second) items.push_back(std::move(item));
        other.items.clear();
        other.preamble.clear();
    }

    // Items without an origin get `path`; origins set earlier stay.
    void set_origin(const std::filesystem::path& path) {
        for (Named<T>& item : items)
            if (!item.origin) item.origin = path;
    }

    // Nothing for an empty list; else the '#' heading, the preamble after a blank line, and
    // each item as a '##' block.
    void serialize(std::string& out) const {
        if (preamble.empty() && items.empty()) return;
        separate(out);
        out += "# ";
        out += title();
        out += '\n';
        if (!preamble.empty()) {
            out += '\n';
            for (const std::string& line : preamble) append_line(out, line);
        }
        for (const Named<T>& item : items) {
            separate(out);
            out += "## ";
            out += item.name;
            out += '\n';
            // Through append_line, so that no text the kind holds can turn into a heading.
            std::string body;
            serialize_item(item.value, body);
            for (std::size_t start = 0; start < body.size();) {
                const std::size_t lf = body.find('\n', start);
                const std::size_t end = lf == std::string::npos ? body.size() : lf;
                append_line(out, std::string_view(body).substr(start, end - start));
                start = end + 1;
            }
        }
    }

    bool operator==(const SectionList&) const = default;
};

}  // namespace sectioned
