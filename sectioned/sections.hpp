#pragma once
// The whole set of section kinds of a document type.
//
// `Document<S>` works with any S that models `Sections`. The usual way to write one is a struct
// of SectionList fields deriving from `ListSections`, which implements every operation list by
// list in the order `lists()` gives:
//
//   struct TrackSections : sectioned::ListSections<TrackSections> {
//       sectioned::SectionList<Song> songs;
//       sectioned::SectionList<Layer> layers;
//       ...
//       auto lists() { return std::tie(songs, layers, ...); }
//       auto lists() const { return std::tie(songs, layers, ...); }
//       bool operator==(const TrackSections&) const = default;
//   };
//
// That order is the order of parsing claims (the first list whose title matches), of
// qualification, origins, merging and writing.

#include <concepts>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/renames.hpp"

namespace sectioned {

template <class S>
concept Sections = std::default_initializable<S> && std::movable<S> &&
    requires(S& set, const S& existing, S&& other, std::string_view text,
             std::span<const std::string> lines, std::span<const Instance> instances,
             const std::filesystem::path& path, std::string& out) {
    // Claims the section when `text` is one of the set's titles: parses its blocks,
    // appends the items and the preamble lines to that kind's list and gives true; false
    // when no kind has that title; or the first error of a block.
    { set.try_parse_into(text, lines, instances) } -> std::same_as<std::expected<bool, ParseError>>;
    // Each list: SectionList::set_origin.
    set.set_origin(path);
    // Each list: SectionList::merge_first_wins with the other set's list of that kind.
    set.merge_first_wins(std::move(other));
    // One renames map from the collisions of every list with `existing`'s list of the same
    // kind, applied to every list of this set.
    set.qualify_collisions(existing, text);
    // Each non-empty list in the set's order.
    std::as_const(set).serialize(out);
};

template <class Derived>
class ListSections {
public:
    std::expected<bool, ParseError> try_parse_into(std::string_view title,
                                                   std::span<const std::string> preamble,
                                                   std::span<const Instance> instances) {
        std::expected<bool, ParseError> result = false;
        const auto claim = [&](auto& list) {
            using List = std::remove_cvref_t<decltype(list)>;
            if (title != List::title()) return false;
            auto parsed = List::from_blocks(instances);
            if (!parsed) {
                result = std::unexpected(std::move(parsed.error()));
                return true;
            }
            list.preamble.insert(list.preamble.end(), preamble.begin(), preamble.end());
            list.items.insert(list.items.end(), std::make_move_iterator(parsed->items.begin()),
                              std::make_move_iterator(parsed->items.end()));
            result = true;
            return true;
        };
        std::apply([&](auto&... lists) { (claim(lists) || ...); }, self().lists());
        return result;
    }

    void set_origin(const std::filesystem::path& path) {
        std::apply([&](auto&... lists) { (lists.set_origin(path), ...); }, self().lists());
    }

    void merge_first_wins(Derived&& other) {
        pairwise(other, [](auto& mine, auto& theirs) { mine.merge_first_wins(std::move(theirs)); });
    }

    // Called on the set being imported, with the set it will be merged into.
    void qualify_collisions(const Derived& existing, std::string_view prefix) {
        Renames renames;
        pairwise(existing, [&](auto& mine, const auto& theirs) {
            renames.merge(mine.collisions(theirs, prefix));
        });
        std::apply([&](auto&... lists) { (lists.apply_renames(renames), ...); }, self().lists());
    }

    void serialize(std::string& out) const {
        std::apply([&](const auto&... lists) { (lists.serialize(out), ...); }, self().lists());
    }

    bool operator==(const ListSections&) const = default;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    // Calls f(mine, theirs) for the lists of one kind of this set and `other`, in set order.
    template <class Other, class F>
    void pairwise(Other& other, F&& f) {
        auto mine = self().lists();
        auto theirs = other.lists();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (f(std::get<I>(mine), std::get<I>(theirs)), ...);
        }
        (std::make_index_sequence<std::tuple_size_v<decltype(mine)>>{});
    }
};

}  // namespace sectioned
