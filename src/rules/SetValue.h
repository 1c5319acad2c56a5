#pragma once

#include <optional>
#include <span>

#include "rules/Card.h"

namespace fs {

// The set value of a played set: the cards in their played order, valued by the three-card or
// the four-card rules (kind first, ranks second; higher is better). 0 for any other count.
int SetValue(std::span<const Card* const> cards);

// The kind of a set of three or four cards, strongest first, as the valuing finds it (the
// ace-low runs count as runs and color runs).
enum class SetKind { Troy, ColorRun, Run, Color, Pair, Indi };
// nullopt for any other count.
std::optional<SetKind> SetKindOf(std::span<const Card* const> cards);
// "Troy", "Color run", "Run", "Color", "Pair", "Indi".
const char* SetKindName(SetKind kind);

}  // namespace fs
