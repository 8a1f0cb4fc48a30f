#pragma once
// Three-way merge of texts, line by line, for reconciling a file changed on disk with edits made
// meanwhile.

#include <optional>
#include <string>
#include <string_view>

namespace filekeep {

// Applies both the changes base→ours and base→theirs. None when any input is not valid UTF-8 or
// when the changes conflict: they replace overlapping lines of base, or insert different text at
// the same place. The same change made on both sides is taken once; changes to neighbouring lines
// combine.
std::optional<std::string> merge_text(std::string_view base, std::string_view ours,
                                      std::string_view theirs);

}  // namespace filekeep
