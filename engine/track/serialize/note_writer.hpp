#pragma once
// Note lines as the writer spells them: the positional fields, then the options, then indented
// "pitch"/"volume" curve lines for curves that have no one-token form.

#include <string>

#include "engine/song/note.hpp"

namespace track::serialize {

// "sound start pitch duration" + options; the duration is the note's total length, or the length
// its pitch curve was laid over where the note's own curve would not read back as its path.
// Reading the text gives back a note with the same pitch curve and length.
std::string format_note(const song::note::Note& note);

// "start pitch duration" + options, for a motif body.
std::string format_motif_note(const song::note::Note& note);

// Appends text, glide, volume, vol-ramp, arpeggio and repeat, then (each after an LF) the
// indented pitch and volume curve lines. The pitch curve is the one that goes with the duration
// `format_note` writes.
void append_note_options(std::string& out, const song::note::Note& note);

}  // namespace track::serialize
