#pragma once
// The errors of a layer body that are about the order of its lines rather than one line's text.

#include <string>

#include "common/error.hpp"

namespace track::multisong::layer {

class LayerBodyError final : public common::ErrorBase {
public:
    enum class Kind {
        // An indented "pitch"/"volume" line with no note line above it.
        CurveWithoutNote,
        // Another indented line with no motif or subtrack placement above it.
        OverrideWithoutPlacement,
    };

    explicit LayerBodyError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    std::string message() const override;

    friend bool operator==(const LayerBodyError&, const LayerBodyError&) = default;

private:
    Kind kind_;
};

}  // namespace track::multisong::layer
