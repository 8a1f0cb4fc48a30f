/*
 * Gives each of the two indented-line errors of a motif body its fixed text; the line number is
 * kept outside this class.
 */
#include "engine/track/format/motif_body_error.hpp"

namespace track::multisong::motif {

std::string MotifBodyError::message() const {
    switch (kind_) {
        case Kind::NonCurveIndent:
            return "indented motif line must be a 'pitch'/'volume' curve";
        case Kind::CurveWithoutNote:
            return "indented curve without a preceding motif note";
    }
    return {};
}

}  // namespace track::multisong::motif
