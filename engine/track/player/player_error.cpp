#include "engine/track/player/player_error.hpp"

#include <fmt/format.h>

namespace track::player {
namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string PlayerError::message() const {
    return std::visit(
        Overloaded{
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
                return fmt::format("{} would be longer than one hour of audio", e.subject);
            },
            [](const TooManyNotes& e) {
                return fmt::format("{} would place more than {} notes and placements", e.subject,
                                   e.limit);
            },
        },
        value_);
}

const common::ErrorBase* PlayerError::cause() const {
    if (const auto* document = std::get_if<Document>(&value_)) return &document->error;
    return nullptr;
}

std::string layer_subject(const std::string& name) {
    return name.empty() ? std::string("a layer") : fmt::format("layer '{}'", name);
}

}  // namespace track::player
