/*
 * Turns a player error into the sentence shown to the user. The error is a variant, and message()
 * visits it with one lambda per kind, so a kind added without its lambda does not compile. cause()
 * gives access to a nested document error, while layer_subject() words a layer so that it fits the
 * messages that open with a subject.
 */
#include "engine/track/player/player_error.hpp"

#include <fmt/format.h>

#include "common/overloaded.hpp"

namespace track::player {
namespace {

// A byte count as people read it: "53.1 GB", "705.6 MB", "12.0 kB", "512 bytes" (decimal
// units; a figure that would round up to 1000.0 takes the next unit).
std::string byte_size(std::uint64_t bytes) {
    const auto b = static_cast<double>(bytes);
    // The limits sit where one decimal would round up to 1000.0: 999,940,000 bytes give "999.9
    // MB", 999,960,000 give "1.0 GB". GB is the largest unit, so 2.5e12 bytes read "2500.0 GB".
    if (b >= 999.95e6) return fmt::format("{:.1f} GB", b / 1e9);
    if (b >= 999.95e3) return fmt::format("{:.1f} MB", b / 1e6);
    if (bytes >= 1'000) return fmt::format("{:.1f} kB", b / 1e3);
    return fmt::format("{} bytes", bytes);
}

}  // namespace

std::string PlayerError::message() const {
    // std::visit needs the same return type from each lambda, hence the explicit std::string on
    // the one that returns a bare literal.
    return std::visit(
        common::Overloaded{
            [](const CouldNotCreateSink&) -> std::string { return "could not create sink"; },
            [](const UnknownSound& e) { return fmt::format("unknown sound '{}'", e.name); },
            [](const UnknownSong& e) { return fmt::format("unknown song '{}'", e.name); },
            [](const UnknownLayer& e) { return fmt::format("unknown layer '{}'", e.name); },
            [](const NoJump& e) { return fmt::format("no jump at index {}", e.index); },
            [](const UnknownMotif& e) { return fmt::format("unknown motif '{}'", e.name); },
            [](const CyclicSubtrack& e) { return fmt::format("cyclic subtrack '{}'", e.name); },
            [](const UnknownReverb& e) { return fmt::format("unknown reverb '{}'", e.name); },
            [](const UnknownWave& e) { return fmt::format("unknown wave '{}'", e.name); },
            [](const UnknownVoice& e) { return fmt::format("unknown voice '{}'", e.name); },
            [](const InvalidNoteText& e) { return fmt::format("invalid note text: {}", e.detail); },
            [](const NoteWithoutText& e) {
                return fmt::format("note on voice sound '{}' has no text", e.sound);
            },
            [](const OpenAudio& e) {
                return fmt::format("could not open audio file '{}': {}", e.path, e.error);
            },
            [](const DecodeAudio& e) {
                return fmt::format("could not decode audio file '{}': {}", e.path, e.error);
            },
            [](const Read& e) { return fmt::format("read error: {}", e.error); },
            [](const Document& e) { return fmt::format("document error: {}", e.error.message()); },
            [](const TooLong& e) {
                // The subject opens the sentence, so it must be a noun phrase such as "layer
                // 'bass'".
                return fmt::format("{} would be longer than one hour of audio", e.subject);
            },
            [](const TooManyNotes& e) {
                // The limit is printed from the error itself, so the text follows whatever value
                // the check used.
                return fmt::format("{} would place more than {} notes and placements", e.subject,
                                   e.limit);
            },
            [](const TooManyPoints& e) {
                return fmt::format("{} would place more than {} curve points", e.subject, e.limit);
            },
            [](const SubtracksTooDeep& e) {
                return fmt::format("{} nests sub-layers more than {} deep", e.subject, e.limit);
            },
            [](const TooBigForMemory& e) {
                // Each size picks its own unit, as in "1.2 GB" against "800.0 MB". Sizes that
                // differ by less than the rounding can print alike.
                return fmt::format("song '{}' needs {} of sample memory; this machine has {}",
                                   e.song, byte_size(e.needed), byte_size(e.available));
            },
            [](const OutOfMemory& e) {
                // Building this text allocates too, which is why render_layers_threaded releases
                // its layers before it makes this error.
                return fmt::format("out of memory while rendering {}", e.subject);
            },
        },
        value_);
}

const common::ErrorBase* PlayerError::cause() const {
    // The pointer refers into this object: it is valid only while this error lives unchanged.
    // Other kinds give null, even those such as Read whose own `error` appears in the message.
    if (const auto* document = std::get_if<Document>(&value_)) return &document->error;
    return nullptr;
}

std::string layer_subject(const std::string& name) {
    // An unnamed layer reads "a layer" rather than showing empty quotes.
    return name.empty() ? std::string("a layer") : fmt::format("layer '{}'", name);
}

}  // namespace track::player
