#pragma once
// One item kind of a sectioned document, attached from outside its type.
//
// A model type T becomes a section kind by specialising `sectioned::SectionKind<T>` (in the
// namespace `sectioned`, next to the body grammar of T) with:
//
//   template <> struct sectioned::SectionKind<Sound> {
//       // The '#' heading text that holds items of this kind (exact, case-sensitive).
//       static constexpr std::string_view title = "Sounds";
//       // Parses one '##' block's own body lines (sub-blocks are not passed). Report a failing
//       // line as ParseError::section_at(line counted from 1 at the first body line, error),
//       // or as ParseError::section(error) around an error that carries its own line.
//       static std::expected<Sound, ParseError> parse(std::span<const std::string> lines);
//       // Appends the body lines (without the heading), each ending in LF.
//       static void serialize(const Sound& value, std::string& out);
//
//       // Optional. Parses a whole block; without it, `parse(instance.lines)` with a SectionAt
//       // line shifted to the file line. Provide it when the item needs its block's name;
//       // `default_parse_nested<T>` is the shifting part to build on.
//       static std::expected<Sound, ParseError> parse_nested(const Instance& instance);
//       // Optional. Renames every name by which the item refers to other items (of any
//       // kind); without it the kind refers to nothing.
//       static void rename_references(Sound& value, const Renames& renames);
//   };
//
// The specialisation must be visible wherever SectionList<T> is used, so declare it in the header
// that defines the kind's grammar (or one that includes the model type). Section lists,
// documents and imports only go through the functions below.

#include <concepts>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "sectioned/instance.hpp"
#include "sectioned/parse_error.hpp"
#include "sectioned/renames.hpp"

namespace sectioned {

template <class T>
struct SectionKind;

template <class T>
concept Section = requires(std::span<const std::string> lines, const T& value, std::string& out) {
    { SectionKind<T>::title } -> std::convertible_to<std::string_view>;
    { SectionKind<T>::parse(lines) } -> std::same_as<std::expected<T, ParseError>>;
    SectionKind<T>::serialize(value, out);
};

template <Section T>
constexpr std::string_view section_title() {
    return SectionKind<T>::title;
}

template <Section T>
std::expected<T, ParseError> default_parse_nested(const Instance& instance) {
    auto parsed = SectionKind<T>::parse(instance.lines);
    if (!parsed)
        return std::unexpected(ParseError::shifted(std::move(parsed.error()), instance.line));
    return parsed;
}

template <Section T>
std::expected<T, ParseError> parse_nested(const Instance& instance) {
    if constexpr (requires { SectionKind<T>::parse_nested(instance); })
        return SectionKind<T>::parse_nested(instance);
    else
        return default_parse_nested<T>(instance);
}

template <Section T>
void serialize_item(const T& value, std::string& out) {
    SectionKind<T>::serialize(value, out);
}

template <Section T>
void rename_references(T& value, const Renames& renames) {
    if constexpr (requires { SectionKind<T>::rename_references(value, renames); })
        SectionKind<T>::rename_references(value, renames);
}

}  // namespace sectioned
