// Fuzz target: documents (split as for document_graph) loaded, and every layer of the entry song
// rendered block by block for its first seconds: sounds, effects, samplers (files served from
// memory) and sung phrases. No sample may be NaN or infinite (unless the document writes such
// numbers, which the format accepts and the engine plays as they are); a layer short enough to
// render whole must give the same samples whole as block by block. What fails to load or render
// must fail with a message.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/frame_rate.hpp"
#include "engine/track/graph/song_program.hpp"
#include "engine/track/player/document_bank.hpp"
#include "engine/track/player/layer_stream.hpp"
#include "engine/track/player/parallel_render.hpp"
#include "engine/track/player/render_layer.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

// The work per input is bounded by the audio rendered: at most this much of each layer.
constexpr std::uint64_t max_frames = 2 * common::frame_rate;
// A phrase is sung whole when the stream reaches it: a layer with a longer one is not rendered
// (a slow tempo legitimately asks for minutes of singing).
constexpr std::uint64_t max_phrase_frames = 4 * common::frame_rate;
// An odd block size, so that blocks end inside notes, loops and effect periods.
constexpr std::size_t block_frames = 997;

void check_finite(std::span<const float> samples, std::string_view input) {
    for (const float sample : samples)
        if (!std::isfinite(sample)) fuzz::fail("a rendered sample is not finite", input);
}

void render(const song::note::Layer& layer, const track::player::SoundBank& bank,
            const track::player::SongLayers& song, std::string_view input) {
    auto stream =
        track::player::LayerStream::create(layer, bank, std::nullopt, song.tempo, song.params);
    if (!stream) {
        if (stream.error().message().empty()) fuzz::fail("a render error without a message", input);
        return;
    }
    const track::player::LayerPlan& plan = *stream->plan();
    for (std::size_t k = 0; k < plan.phrase_count(); ++k) {
        const auto span = plan.phrase_span(k);
        if (span.start < max_frames && span.end - span.start > max_phrase_frames) return;
    }
    const std::uint64_t frames = std::min(stream->frames(), max_frames);
    std::vector<float> streamed(static_cast<std::size_t>(2 * frames));
    for (std::uint64_t at = 0; at < frames;) {
        const std::uint64_t want = std::min<std::uint64_t>(block_frames, frames - at);
        const std::size_t got = stream->render(std::span<float>(streamed).subspan(
            static_cast<std::size_t>(2 * at), static_cast<std::size_t>(2 * want)));
        if (got != want) fuzz::fail("a stream ended before its length", input);
        at += got;
    }
    if (!fuzz::may_hold_extreme_numbers(input)) check_finite(streamed, input);
    if (stream->frames() > max_frames) return;

    const auto whole =
        track::player::render_layer_buffer(layer, bank, std::nullopt, song.tempo, song.params);
    if (!whole) fuzz::fail("a whole render failed where the stream did not", input);
    if (whole->size() != streamed.size()) fuzz::fail("a whole render of another length", input);
    for (std::size_t i = 0; i < streamed.size(); ++i)
        if (std::bit_cast<std::uint32_t>(streamed[i]) != std::bit_cast<std::uint32_t>((*whole)[i]))
            fuzz::fail("a whole render differs from the stream", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto sources = fuzz::split_sources(input);
    const auto program = track::SongProgram::from_sources(fuzz::main_source, sources);
    if (!program) return 0;
    const auto& sections = program->document.sections;
    const auto song = track::player::resolve_song_layers(sections, program->entry);
    if (!song) {
        if (song.error().message().empty()) fuzz::fail("a song error without a message", input);
        return 0;
    }
    const fuzz::FuzzSamples samples;
    const track::player::DocumentBank bank(sections, samples);
    for (const song::note::Layer& layer : song->layers) render(layer, bank, *song, input);
    return 0;
}
