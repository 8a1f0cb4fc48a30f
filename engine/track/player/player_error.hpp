#pragma once
// The error of rendering and playing a song: one variant per way it can fail, each with its fixed
// message. A document error keeps the parse error it wraps as its cause.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/error.hpp"
#include "engine/track/format/parse_error.hpp"

namespace track::player {

class PlayerError final : public common::ErrorBase {
public:
    struct CouldNotCreateSink {
        friend bool operator==(const CouldNotCreateSink&, const CouldNotCreateSink&) = default;
    };
    struct UnknownSound {
        std::string name;
        friend bool operator==(const UnknownSound&, const UnknownSound&) = default;
    };
    struct UnknownSong {
        std::string name;
        friend bool operator==(const UnknownSong&, const UnknownSong&) = default;
    };
    struct UnknownLayer {
        std::string name;
        friend bool operator==(const UnknownLayer&, const UnknownLayer&) = default;
    };
    struct NoJump {
        std::size_t index;
        friend bool operator==(const NoJump&, const NoJump&) = default;
    };
    struct UnknownMotif {
        std::string name;
        friend bool operator==(const UnknownMotif&, const UnknownMotif&) = default;
    };
    struct CyclicSubtrack {
        std::string name;
        friend bool operator==(const CyclicSubtrack&, const CyclicSubtrack&) = default;
    };
    struct UnknownReverb {
        std::string name;
        friend bool operator==(const UnknownReverb&, const UnknownReverb&) = default;
    };
    struct UnknownWave {
        std::string name;
        friend bool operator==(const UnknownWave&, const UnknownWave&) = default;
    };
    struct UnknownVoice {
        std::string name;
        friend bool operator==(const UnknownVoice&, const UnknownVoice&) = default;
    };
    struct InvalidNoteText {
        std::string detail;
        friend bool operator==(const InvalidNoteText&, const InvalidNoteText&) = default;
    };
    struct NoteWithoutText {
        std::string sound;
        friend bool operator==(const NoteWithoutText&, const NoteWithoutText&) = default;
    };
    struct OpenAudio {
        std::string path;
        std::string error;
        friend bool operator==(const OpenAudio&, const OpenAudio&) = default;
    };
    struct DecodeAudio {
        std::string path;
        std::string error;
        friend bool operator==(const DecodeAudio&, const DecodeAudio&) = default;
    };
    struct Read {
        std::string error;
        friend bool operator==(const Read&, const Read&) = default;
    };
    struct Document {
        format::ParseError error;
        friend bool operator==(const Document&, const Document&) = default;
    };
    // More audio than one render may hold (`subject` names what, e.g. "layer 'bass'").
    struct TooLong {
        std::string subject;
        friend bool operator==(const TooLong&, const TooLong&) = default;
    };
    // More placed notes and placements than one layer may expand into.
    struct TooManyNotes {
        std::string subject;
        std::size_t limit;
        friend bool operator==(const TooManyNotes&, const TooManyNotes&) = default;
    };
    // More curve points in the placed notes than one layer may hold.
    struct TooManyPoints {
        std::string subject;
        std::size_t limit;
        friend bool operator==(const TooManyPoints&, const TooManyPoints&) = default;
    };
    // Sub-layers nested deeper than one layer may place them.
    struct SubtracksTooDeep {
        std::string subject;
        std::size_t limit;
        friend bool operator==(const SubtracksTooDeep&, const SubtracksTooDeep&) = default;
    };

    // A song whose buffers need more memory than the machine can give (both in bytes).
    struct TooBigForMemory {
        std::string song;
        std::uint64_t needed;
        std::uint64_t available;
        friend bool operator==(const TooBigForMemory&, const TooBigForMemory&) = default;
    };
    // An allocation failed while rendering (`subject` names what, e.g. "song 'verse'").
    struct OutOfMemory {
        std::string subject;
        friend bool operator==(const OutOfMemory&, const OutOfMemory&) = default;
    };

    using Variant = std::variant<CouldNotCreateSink, UnknownSound, UnknownSong, UnknownLayer,
                                 NoJump, UnknownMotif, CyclicSubtrack, UnknownReverb, UnknownWave,
                                 UnknownVoice, InvalidNoteText, NoteWithoutText, OpenAudio,
                                 DecodeAudio, Read, Document, TooLong, TooManyNotes, TooManyPoints,
                                 SubtracksTooDeep, TooBigForMemory, OutOfMemory>;

    // From any one variant (so that `std::unexpected(PlayerError::UnknownSound{name})` converts).
    template <class V>
    requires(!std::same_as<std::remove_cvref_t<V>, PlayerError> &&
             std::is_constructible_v<Variant, V&&>) PlayerError(V&& value)
        : value_(std::forward<V>(value)) {}

    std::string message() const override;
    const common::ErrorBase* cause() const override;
    const Variant& value() const { return value_; }
    template <class V>
    const V* as() const {
        return std::get_if<V>(&value_);
    }

    friend bool operator==(const PlayerError& a, const PlayerError& b) {
        return a.value_ == b.value_;
    }

private:
    Variant value_;
};

// How a render names a layer in its messages: "layer 'name'", or "a layer" for a layer without a
// name.
std::string layer_subject(const std::string& name);

}  // namespace track::player
