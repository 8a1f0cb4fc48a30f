/*
 * Gives each of the two line-order errors of a layer body its fixed text, without the line number,
 * which the error's wrapper carries.
 */
#include "engine/track/format/layer_body_error.hpp"

namespace track::multisong::layer {

std::string LayerBodyError::message() const {
    switch (kind_) {
        case Kind::CurveWithoutNote:
            return "indented pitch/volume curve without a preceding note";
        case Kind::OverrideWithoutPlacement:
            return "indented override without a preceding motif or subtrack instance";
    }
    return {};
}

}  // namespace track::multisong::layer
