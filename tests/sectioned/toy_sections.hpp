/*
 * Teaches the sectioned container two kinds of item, each a plain struct plus a SectionKind
 * specialization that turns a block's lines into the struct and appends it back as text.
 * ToySections holds one list of each kind and exposes them through lists(), and Document is the
 * container built over it. Parsing stops at the first bad line and returns an error instead of a
 * partly filled item.
 */
#pragma once
// Two small section kinds for testing the generic container: Shapes (numbers, errors at a block
// line, no references) and Voices (keeps its block name, refers to other items by name, errors
// carrying their own block-relative line).

#include <fmt/format.h>

#include <charconv>
#include <string>
#include <tuple>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "sectioned/document.hpp"
#include "sectioned/section.hpp"
#include "sectioned/section_list.hpp"
#include "sectioned/sections.hpp"

namespace toy {

struct Shape {
    std::vector<int> points;
    bool operator==(const Shape&) const = default;
};

struct Voice {
    // Filled from the block's name in parse_nested; parse leaves it empty and serialize does not
    // write it.
    std::string name;
    std::string shape;
    std::vector<std::string> with;  // names of other items
    bool operator==(const Voice&) const = default;
};

class LineError final : public common::ErrorBase {
public:
    LineError(std::size_t line, std::string text) : line_(line), text_(std::move(text)) {}
    std::string message() const override { return fmt::format("line {}: {}", line_, text_); }

private:
    std::size_t line_;
    std::string text_;
};

}  // namespace toy

template <>
struct sectioned::SectionKind<toy::Shape> {
    static constexpr std::string_view title = "Shapes";

    static std::expected<toy::Shape, ParseError> parse(std::span<const std::string> lines) {
        toy::Shape shape;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view text = common::trim(lines[i]);
            if (text.empty()) continue;
            int value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars stops at the first character it can't use, so "12a" yields 12 without an
            // error and only the check on end rejects it. A number too large for int sets ec.
            if (ec != std::errc() || end != text.data() + text.size())
                return std::unexpected(ParseError::section_at(
                    i + 1, common::TextError(fmt::format("not a number: {}", text))));
            shape.points.push_back(value);
        }
        return shape;
    }

    static void serialize(const toy::Shape& shape, std::string& out) {
        for (int p : shape.points) out += fmt::format("{}\n", p);
    }
};

template <>
struct sectioned::SectionKind<toy::Voice> {
    static constexpr std::string_view title = "Voices";

    static std::expected<toy::Voice, ParseError> parse(std::span<const std::string> lines) {
        toy::Voice voice;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view text = common::trim(lines[i]);
            if (text.empty()) continue;
            // The prefixes include the space, and substr drops exactly that many characters. A
            // later shape line replaces an earlier one, while with lines add up in order,
            // duplicates included.
            if (text.starts_with("shape "))
                voice.shape = text.substr(6);
            else if (text.starts_with("with "))
                voice.with.emplace_back(text.substr(5));
            else
                return std::unexpected(
                    ParseError::section(toy::LineError(i + 1, "unknown voice line")));
        }
        return voice;
    }

    static std::expected<toy::Voice, ParseError> parse_nested(const Instance& instance) {
        auto voice = default_parse_nested<toy::Voice>(instance);
        if (voice) voice->name = instance.name;
        return voice;
    }

    static void serialize(const toy::Voice& voice, std::string& out) {
        if (!voice.shape.empty()) out += "shape " + voice.shape + "\n";
        for (const std::string& w : voice.with) out += "with " + w + "\n";
    }

    // The voice's own name is a copy of its block's name, so it has to follow a rename just as the
    // references do.
    static void rename_references(toy::Voice& voice, const Renames& renames) {
        rename(voice.name, renames);
        rename(voice.shape, renames);
        for (std::string& w : voice.with) rename(w, renames);
    }
};

namespace toy {

struct ToySections : sectioned::ListSections<ToySections> {
    sectioned::SectionList<Shape> shapes;
    sectioned::SectionList<Voice> voices;

    // std::tie makes a tuple of references, so changes made through it reach the lists themselves.
    auto lists() { return std::tie(shapes, voices); }
    auto lists() const { return std::tie(shapes, voices); }
    bool operator==(const ToySections&) const = default;
};

// Reports an unmet requirement here rather than deep inside the templates of Document.
static_assert(sectioned::Sections<ToySections>);

using Document = sectioned::Document<ToySections>;

// The names of a list's items, in order.
template <class T>
std::vector<std::string> names(const sectioned::SectionList<T>& list) {
    std::vector<std::string> out;
    for (const auto& item : list.items) out.push_back(item.name);
    return out;
}

}  // namespace toy
