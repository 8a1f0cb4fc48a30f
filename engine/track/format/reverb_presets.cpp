/*
 * Reads the lines of a reverb block into a preset that starts from its defaults. Blank lines are
 * skipped but still counted, so an error carries the line's position in the block, starting at 1.
 * The number is read before the key is matched, and the first failing line ends the parse. A key
 * given twice keeps its later value.
 */
#include "engine/track/format/reverb_presets.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "engine/track/format/key_value.hpp"
#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/scalars.hpp"

namespace track::format {

namespace {

// Limits to 0..1; not-a-number stays not-a-number.
float unit(float value) {
    if (value < 0.0f) return 0.0f;
    if (value > 1.0f) return 1.0f;
    return value;
}

}  // namespace

std::expected<multisong::ReverbPreset, sectioned::ParseError> parse_reverb_preset(
    std::span<const std::string> lines) {
    multisong::ReverbPreset preset;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = common::trim(lines[i]);
        if (text.empty()) continue;
        const auto fail = [&](std::string message) {
            return std::unexpected(sectioned::ParseError::section(err(i + 1, std::move(message))));
        };
        const auto split = split_key_value(text);
        // If the split yields nothing, the whole text becomes the key with an empty rest.
        // read_number rejects an empty token, so the line fails as an invalid value.
        const KeyValue entry = split ? *split : KeyValue{text, {}};
        const auto value = read_number(common::trim(entry.rest));
        if (!value) return fail(fmt::format("invalid reverb value '{}'", entry.rest));
        if (entry.key == "room_size")
            preset.room_size = unit(*value);
        else if (entry.key == "decay")
            preset.decay = unit(*value);
        else if (entry.key == "mix")
            preset.mix = unit(*value);
        else if (entry.key == "predelay")
            preset.predelay = *value > 0.0f ? *value : 0.0f;
        else
            return fail(fmt::format("unknown reverb key '{}'", entry.key));
    }
    return preset;
}

}  // namespace track::format
