#pragma once
// The errors of a motif body about indented lines.

#include <string>

#include "common/error.hpp"

namespace track::multisong::motif {

class MotifBodyError final : public common::ErrorBase {
public:
    enum class Kind {
        // An indented line other than a "pitch"/"volume" curve.
        NonCurveIndent,
        // A curve line with no motif note above it.
        CurveWithoutNote,
    };

    explicit MotifBodyError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    std::string message() const override;

    friend bool operator==(const MotifBodyError&, const MotifBodyError&) = default;

private:
    Kind kind_;
};

}  // namespace track::multisong::motif
