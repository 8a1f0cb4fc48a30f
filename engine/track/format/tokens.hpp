#pragma once
// A cursor over the white-space separated tokens of a directive's argument text.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace track::format {

class Tokens {
public:
    explicit Tokens(std::string_view text) : tokens_(common::split_white_space(text)) {}

    // The next token, consumed.
    std::optional<std::string_view> next() {
        if (at_ >= tokens_.size()) return std::nullopt;
        return tokens_[at_++];
    }
    // The next token, left in place.
    std::optional<std::string_view> peek() const {
        if (at_ >= tokens_.size()) return std::nullopt;
        return tokens_[at_];
    }
    bool empty() const { return at_ >= tokens_.size(); }
    std::size_t remaining() const { return tokens_.size() - at_; }

private:
    std::vector<std::string_view> tokens_;
    std::size_t at_ = 0;
};

}  // namespace track::format
