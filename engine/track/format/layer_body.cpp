/*
 * Builds a Layer from its body lines in one pass. Each line is a directive, an indented detail of
 * the last placed item, or a new note or placement, and goes to the matching helper, which changes
 * the layer in place. The link between lines is `last`: a clip line sets it, and the indented
 * lines after it use it to find their target. Notes are sorted by start only after the pass,
 * because `last` refers to them by position.
 */
#include "engine/track/format/layer_body.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/text.hpp"
#include "engine/track/format/clips.hpp"
#include "engine/track/format/directives.hpp"
#include "engine/track/format/float_order.hpp"
#include "engine/track/format/layer_body_error.hpp"
#include "engine/track/format/layer_directive.hpp"
#include "engine/track/format/note_curves.hpp"
#include "engine/track/format/placement_overrides.hpp"

namespace track::format {

namespace {

using multisong::layer::LayerBodyError;
using SectionError = sectioned::ParseError;
using song::note::Layer;

// The last note or placement line, which the following indented lines belong to.
struct LastPlaced {
    clips::ClipKind kind;
    // An index into the list that `kind` selects; unlike a pointer it stays right when the list
    // grows.
    std::size_t index;
};

// Needs the raw line, as trimming removes the very characters it tests.
bool is_indented(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// The text decides what the line is: a curve line needs a note as the last item, anything else is
// an override and needs a motif or subtrack placement.
std::expected<void, common::AnyError> apply_indented(Layer& layer,
                                                     const std::optional<LastPlaced>& last,
                                                     std::string_view text, std::size_t line) {
    // The helpers fail with different error types; this wraps each in AnyError so that they share
    // one return type.
    const auto fail = [](auto error) -> std::expected<void, common::AnyError> {
        return std::unexpected(common::AnyError(std::move(error)));
    };
    if (clips::is_note_curve_line(text)) {
        if (!last || last->kind != clips::ClipKind::Note)
            return fail(LayerBodyError(LayerBodyError::Kind::CurveWithoutNote));
        if (auto applied = clips::apply_note_curve(layer.notes[last->index], text, line); !applied)
            return fail(std::move(applied.error()));
        return {};
    }
    if (!last || last->kind == clips::ClipKind::Note)
        return fail(LayerBodyError(LayerBodyError::Kind::OverrideWithoutPlacement));
    // Notes were turned away above, so a kind that is not Motif is Subtrack here.
    auto applied = last->kind == clips::ClipKind::Motif
                       ? clips::apply_motif_override(layer.motifs[last->index], text, line)
                       : clips::apply_subtrack_override(layer.subtracks[last->index], text, line);
    if (!applied) return fail(std::move(applied.error()));
    return {};
}

// Call it only right after an item of that kind was appended: on an empty list size() - 1 would
// wrap round to a huge index.
std::size_t last_index(const Layer& layer, clips::ClipKind kind) {
    switch (kind) {
        case clips::ClipKind::Motif:
            return layer.motifs.size() - 1;
        case clips::ClipKind::Note:
            return layer.notes.size() - 1;
        case clips::ClipKind::Subtrack:
            return layer.subtracks.size() - 1;
    }
    return 0;
}

}  // namespace

std::expected<Layer, SectionError> parse_layer(std::span<const std::string> lines) {
    Layer layer;
    std::optional<LastPlaced> last;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t line = i + 1;
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;

        // Tested before indentation, so an indented "@" line is still a directive. Directives and
        // blank lines leave `last` alone, and indented lines after them still belong to the
        // earlier item.
        if (text.starts_with('@')) {
            for (const std::string_view directive : split_directives(text)) {
                const auto [name, rest] = split_head(directive);
                if (auto applied = apply_layer_directive(layer, name, rest, line); !applied)
                    return std::unexpected(
                        SectionError::section_at(line, std::move(applied.error())));
            }
        } else if (is_indented(lines[i])) {
            if (auto applied = apply_indented(layer, last, text, line); !applied)
                return std::unexpected(SectionError::section_at(line, std::move(applied.error())));
        } else {
            auto kind = clips::add_clip_line(layer, text, line);
            if (!kind)
                return std::unexpected(SectionError::section_at(line, std::move(kind.error())));
            last = LastPlaced{*kind, last_index(layer, *kind)};
        }
    }
    // Must follow the loop, since sorting earlier would make `last` point at another note. The
    // stable sort keeps notes with equal starts in written order; motifs and subtracks are not
    // sorted.
    std::ranges::stable_sort(layer.notes, total_order_less, &song::note::Note::start);
    return layer;
}

std::expected<Layer, SectionError> parse_layer_nested(const sectioned::Instance& instance) {
    auto layer = parse_layer(instance.lines);
    // parse_layer counts lines from 1 within the body, so its errors are shifted by the position
    // of the instance.
    if (!layer)
        return std::unexpected(SectionError::shifted(std::move(layer.error()), instance.line));
    layer->name = instance.name;
    return layer;
}

}  // namespace track::format
