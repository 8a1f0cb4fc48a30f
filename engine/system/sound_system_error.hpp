#pragma once
// The failure to open the audio output device, with the device layer's reason as its cause.

#include <string>

#include "common/error.hpp"

namespace engine::system {

class SoundSystemError final : public common::ErrorBase {
public:
    explicit SoundSystemError(std::string reason) : reason_(std::move(reason)) {}

    std::string message() const override {
        return "audio device initialization failed: " + reason_.message();
    }
    const common::ErrorBase* cause() const override { return &reason_; }
    std::string reason() const { return reason_.message(); }

private:
    common::TextError reason_;
};

}  // namespace engine::system
