/*
 * Builds a motif from its block's lines in one pass: a line at the margin becomes a new note at
 * the end of the list, and an indented line gives a curve to the last note in it. Every failure is
 * wrapped with its line number and ends the reading at once.
 */
#include "engine/track/format/motif_body.hpp"

#include <utility>

#include "common/text.hpp"
#include "engine/track/format/clips.hpp"
#include "engine/track/format/motif_body_error.hpp"
#include "engine/track/format/note_curves.hpp"

namespace track::format {

std::expected<multisong::Motif, sectioned::ParseError> parse_motif(
    std::span<const std::string> lines) {
    using multisong::motif::MotifBodyError;
    using SectionError = sectioned::ParseError;

    multisong::Motif motif;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t line = i + 1;
        const std::string_view raw = lines[i];
        const std::string_view text = common::trim(raw);
        // Blank lines still count in the line number and don't part a curve from its note.
        if (text.empty()) continue;

        // The trimmed text is not empty, so raw has a first character to look at.
        if (raw.front() == ' ' || raw.front() == '\t') {
            if (!clips::is_note_curve_line(text))
                return std::unexpected(SectionError::section_at(
                    line, MotifBodyError(MotifBodyError::Kind::NonCurveIndent)));
            // back() needs a note, so a curve before the first note must stop here.
            if (motif.notes.empty())
                return std::unexpected(SectionError::section_at(
                    line, MotifBodyError(MotifBodyError::Kind::CurveWithoutNote)));
            if (auto applied = clips::apply_note_curve(motif.notes.back(), text, line); !applied)
                return std::unexpected(SectionError::section_at(line, std::move(applied.error())));
            continue;
        }
        auto note = clips::parse_motif_note(text, line);
        if (!note) return std::unexpected(SectionError::section_at(line, std::move(note.error())));
        motif.notes.push_back(std::move(*note));
    }
    return motif;
}

}  // namespace track::format
