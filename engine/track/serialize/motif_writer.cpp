/*
 * Writes a motif's notes one per line, without the sound name that starts a layer note.
 */
#include "engine/track/serialize/motif_writer.hpp"

#include "engine/track/serialize/note_writer.hpp"

namespace track::serialize {

void serialize_motif(const multisong::Motif& motif, std::string& out) {
    for (const song::note::Note& note : motif.notes) {
        out += format_motif_note(note);
        out += '\n';
    }
}

}  // namespace track::serialize
