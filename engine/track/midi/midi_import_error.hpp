#pragma once
// Why a MIDI file could not be converted into a track document.

#include <string>
#include <variant>

#include "common/error.hpp"
#include "engine/track/midi/midi_read_error.hpp"

namespace track::midi {

class MidiImportError final : public common::ErrorBase {
public:
    // The bytes are not a valid MIDI file; carries the reader's reason as its cause.
    struct Parse {
        MidiReadError reason;
        bool operator==(const Parse&) const = default;
    };
    // The header counts SMPTE frames instead of ticks per beat.
    struct SmpteTiming {
        bool operator==(const SmpteTiming&) const = default;
    };
    // No track yields a note.
    struct NoNotes {
        bool operator==(const NoNotes&) const = default;
    };
    using Variant = std::variant<Parse, SmpteTiming, NoNotes>;

    MidiImportError(Variant value) : value_(std::move(value)) {}

    // "could not parse MIDI data: {reason}", "SMPTE timecode timing is not supported" or
    // "no notes found".
    std::string message() const override;
    const common::ErrorBase* cause() const override;
    const Variant& value() const { return value_; }

    bool operator==(const MidiImportError&) const = default;

private:
    Variant value_;
};

}  // namespace track::midi
