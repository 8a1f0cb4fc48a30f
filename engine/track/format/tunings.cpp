/*
 * Builds a tuning by applying each body line to one shared object and normalising once at the end.
 * It also offers the reverse test, which recognises an equal division of the octave from its
 * ratios.
 */
#include "engine/track/format/tunings.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "common/text.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format {

std::expected<song::Tuning, sectioned::ParseError> parse_tuning(
    std::span<const std::string> lines) {
    song::Tuning tuning{{}, 2.0f};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;
        const auto applied = apply_tuning_line(tuning, text, i + 1);
        if (!applied)
            return std::unexpected(sectioned::ParseError::section_at(i + 1, applied.error()));
    }
    // Normalising waits until here because ratios may be spread over several lines and must all be
    // scaled by the same first one.
    return song::Tuning::from_ratios(tuning.period, std::move(tuning.ratios));
}

std::expected<void, ParseError> apply_tuning_line(song::Tuning& tuning, std::string_view line,
                                                  std::size_t line_number) {
    const auto words = common::split_white_space(line);
    if (words.empty()) return std::unexpected(err(line_number, "empty tuning line"));
    if (words[0] == "equal") {
        if (words.size() < 2) return std::unexpected(err(line_number, "equal needs a step count"));
        const auto steps = read_whole_usize(words[1]);
        if (!steps || *steps > max_equal_steps)
            return std::unexpected(
                err(line_number, fmt::format("invalid step count '{}'", words[1])));
        // This replaces the whole tuning, so ratio and period lines above it lose their effect,
        // while those below still change the result.
        tuning = song::Tuning::equal(*steps);
        return {};
    }
    if (words[0] == "period") {
        if (words.size() < 2) return std::unexpected(err(line_number, "period needs a ratio"));
        const auto period = parse_ratio(words[1], line_number);
        if (!period) return std::unexpected(period.error());
        tuning.period = *period;
        return {};
    }
    // Words before a bad one have already been appended when the error returns; parse_tuning then
    // drops the whole tuning.
    for (const std::string_view word : words) {
        const auto ratio = parse_ratio(word, line_number);
        if (!ratio) return std::unexpected(ratio.error());
        tuning.ratios.push_back(*ratio);
    }
    return {};
}

std::optional<std::size_t> equal_steps(const song::Tuning& tuning) {
    // The negated comparison also rejects a NaN period, which a plain "greater than" test would
    // let through. The ratio test below has the same form.
    if (!(std::fabs(tuning.period - 2.0f) <= 1.1920929e-7f)) return std::nullopt;
    const std::size_t n = tuning.ratios.size();
    if (n < 2) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        // With n = 12 and i = 7 the expected ratio is 2^(7/12), about 1.4983, and the allowed
        // deviation about 0.000015. The tolerance scales with the ratio, so each step is held to
        // the same relative accuracy.
        const float expected = std::pow(2.0f, static_cast<float>(i) / static_cast<float>(n));
        if (!(std::fabs(tuning.ratios[i] - expected) <= expected * 0.00001f)) return std::nullopt;
    }
    return n;
}

}  // namespace track::format
