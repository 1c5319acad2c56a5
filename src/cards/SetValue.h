#pragma once

#include <span>

#include "cards/Card.h"

namespace fs {

// The set value of a played set: the cards in their played order, valued by the three-card or
// the four-card rules (kind first, ranks second; higher is better). 0 for any other count.
int SetValue(std::span<const Card* const> cards);

}  // namespace fs
