/*
 * Passes renames on to the layer names and both jump lists; marker and parameter names stay as
 * they are.
 */
#include "engine/track/multisong/model/song.hpp"

namespace track::multisong {

void Song::rename_references(const song::Renames& renames) {
    for (std::string& layer : layers) song::rename(layer, renames);
    for (Jump& jump : jumps) jump.rename_references(renames);
    for (JumpAt& jump_at : jump_ats) jump_at.jump.rename_references(renames);
}

}  // namespace track::multisong
