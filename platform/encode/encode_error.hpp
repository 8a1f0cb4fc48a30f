#pragma once
// A failure of the encoder itself: a format this system's libsndfile cannot write, or what it
// reports. Failures of the bytes' destination are the ByteSink's own.

#include <string>

#include "common/error.hpp"

namespace platform::encode {

class EncodeError final : public common::ErrorBase {
public:
    explicit EncodeError(std::string text) : text_(std::move(text)) {}
    std::string message() const override { return text_; }

private:
    std::string text_;
};

}  // namespace platform::encode
