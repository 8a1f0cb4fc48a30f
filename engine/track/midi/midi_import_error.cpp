/*
 * Turns the stored alternative into text and, for a parse failure, exposes the nested reason.
 */
#include "engine/track/midi/midi_import_error.hpp"

namespace track::midi {

std::string MidiImportError::message() const {
    if (const auto* parse = std::get_if<Parse>(&value_))
        return "could not parse MIDI data: " + parse->reason.message();
    if (std::holds_alternative<SmpteTiming>(value_))
        return "SMPTE timecode timing is not supported";
    // Only NoNotes is left here; a new alternative needs its own test above.
    return "no notes found";
}

const common::ErrorBase* MidiImportError::cause() const {
    // Points into this object, so it must not outlive it.
    if (const auto* parse = std::get_if<Parse>(&value_)) return &parse->reason;
    return nullptr;
}

}  // namespace track::midi
