/*
 * Maps comparisons to their symbols and back through one table, and renames what a jump refers to.
 */
#include "engine/track/multisong/model/jump.hpp"

#include <array>

namespace track::multisong {

namespace {

// Indexed by the enum's value, so the order must match Comparison: GreaterEqual is 3 and finds
// ">=".
constexpr std::array<std::string_view, 6> symbols = {"<", "<=", ">", ">=", "==", "!="};

}  // namespace

std::string_view comparison_symbol(Comparison comparison) {
    const auto index = static_cast<std::size_t>(comparison);
    // A value cast from outside the enum gives an empty view.
    return index < symbols.size() ? symbols[index] : std::string_view{};
}

std::optional<Comparison> comparison_from_symbol(std::string_view symbol) {
    for (std::size_t i = 0; i < symbols.size(); ++i)
        if (symbols[i] == symbol) return static_cast<Comparison>(i);
    return std::nullopt;
}

void Jump::rename_references(const song::Renames& renames) {
    song::rename(target, renames);
    if (via) {
        song::rename(via->motif, renames);
        song::rename(via->sound, renames);
    }
}

}  // namespace track::multisong
