/*
 * Applies one "@" line of a layer body to a Layer. The dispatcher at the end compares the name
 * with the known directives in turn and hands the rest of the line to a small handler for its kind
 * of value: a flag, a number, a volume or a loop. Each handler parses first and writes to the
 * layer last, so a line that fails in one of them leaves the layer's old values in place. Errors
 * carry the line number given by the caller.
 */
#include "engine/track/format/layer_directive.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "engine/track/format/effects.hpp"
#include "engine/track/format/scalars.hpp"
#include "engine/track/format/tokens.hpp"

namespace track::format {

namespace {

using song::note::Layer;

std::expected<void, ParseError> apply_volume(Layer& layer, std::string_view rest,
                                             std::size_t line) {
    Tokens tokens(rest);
    const auto first = tokens.next();
    if (!first) return std::unexpected(err(line, "@volume needs a value or 'param <name>'"));
    if (*first == "param") {
        const auto name = tokens.next();
        if (!name) return std::unexpected(err(line, "@volume param needs a parameter name"));
        // The scale stays 1 when no number follows the name: "param swell 0.5" binds swell at 0.5,
        // "param swell" binds it at 1.
        song::note::VolumeBinding binding{std::string(*name), 1.0f};
        if (const auto scale = tokens.next()) {
            auto value = parse_float(*scale, line, "volume scale");
            if (!value) return std::unexpected(std::move(value.error()));
            binding.scale = *value;
        }
        layer.volume_binding = std::move(binding);
        return {};
    }
    auto volume = parse_float(*first, line, "volume");
    if (!volume) return std::unexpected(std::move(volume.error()));
    layer.volume = *volume;
    // A binding left by an earlier "@volume param" line has to go, or the layer would still be
    // bound to that parameter after a plain number was given.
    layer.volume_binding.reset();
    return {};
}

std::expected<void, ParseError> apply_loop(Layer& layer, std::string_view rest, std::size_t line) {
    Tokens tokens(rest);
    const auto length_token = tokens.next();
    if (!length_token) return std::unexpected(err(line, "loop needs a length"));
    auto length = parse_float(*length_token, line, "loop");
    if (!length) return std::unexpected(std::move(length.error()));
    // "loop 8 skip 2" gives a length of 8 and a skip of 2; "loop 8" leaves the skip at 0.
    float skip = 0.0f;
    if (const auto keyword = tokens.next()) {
        if (*keyword != "skip")
            return std::unexpected(err(line, fmt::format("unexpected loop token '{}'", *keyword)));
        const auto skip_token = tokens.next();
        if (!skip_token) return std::unexpected(err(line, "loop skip needs a value"));
        auto value = parse_float(*skip_token, line, "skip");
        if (!value) return std::unexpected(std::move(value.error()));
        if (!tokens.empty()) return std::unexpected(err(line, "extra tokens after loop skip"));
        skip = *value;
    }
    // Both fields change together, after the whole line has been read, so a bad skip can't leave a
    // new length beside the old skip.
    layer.loop_length = *length;
    layer.loop_skip = skip;
    return {};
}

std::expected<void, ParseError> apply_flag(bool& flag, std::string_view rest, std::size_t line,
                                           std::string_view what) {
    auto value = parse_bool(rest, line, what);
    if (!value) return std::unexpected(std::move(value.error()));
    flag = *value;
    return {};
}

std::expected<void, ParseError> apply_number(float& field, std::string_view rest, std::size_t line,
                                             std::string_view what) {
    auto value = parse_float(rest, line, what);
    if (!value) return std::unexpected(std::move(value.error()));
    field = *value;
    return {};
}

}  // namespace

std::expected<void, ParseError> apply_layer_directive(Layer& layer, std::string_view name,
                                                      std::string_view rest, std::size_t line) {
    if (name == "mute") return apply_flag(layer.mute, rest, line, "mute");
    if (name == "solo") return apply_flag(layer.solo, rest, line, "solo");
    if (name == "volume") return apply_volume(layer, rest, line);
    if (name == "pan") return apply_number(layer.pan, rest, line, "pan");
    if (name == "root") return apply_number(layer.root, rest, line, "root");
    if (name == "loop") return apply_loop(layer, rest, line);
    if (name == "tuning") {
        // Kept as text and not parsed here, so this directive can't fail.
        layer.tuning = std::string(rest);
        return {};
    }
    if (name == "effect") {
        auto effect = parse_effect(rest, line);
        if (!effect) return std::unexpected(std::move(effect.error()));
        // Effects add up in the order of their lines, while a repeated line of another kind
        // replaces the earlier setting.
        layer.effects.push_back(std::move(*effect));
        return {};
    }
    return std::unexpected(err(line, fmt::format("unknown layer directive '{}'", name)));
}

}  // namespace track::format
