#pragma once
// The clauses that follow the target of a "@jump" or "@jump-at" directive: skip, tempo, via and
// if, each optional, in that fixed order.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "engine/track/format/parse_error.hpp"
#include "engine/track/format/tokens.hpp"
#include "engine/track/multisong/model/jump.hpp"

namespace track::format {

// Reads the remaining tokens as clauses of a jump to `target`. `directive` ("jump" or "jump-at")
// names the directive in messages.
std::expected<multisong::Jump, ParseError> parse_jump_clauses(Tokens& tokens, std::size_t line,
                                                              std::string_view directive,
                                                              std::string target);

}  // namespace track::format
