#pragma once
// Why a Standard MIDI File could not be read: a short reason such as "track 2 ends inside an
// event". The importer shows it after its own prefix.

#include <string>

#include "common/error.hpp"

namespace track::midi {

class MidiReadError final : public common::ErrorBase {
public:
    explicit MidiReadError(std::string reason) : reason_(std::move(reason)) {}

    // The reason alone, without any prefix.
    std::string message() const override { return reason_; }

    friend bool operator==(const MidiReadError&, const MidiReadError&) = default;

private:
    std::string reason_;
};

}  // namespace track::midi
