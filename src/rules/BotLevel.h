#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "rules/Card.h"

namespace fs {

// How a bot arranges its hand. "classic" plays the automatic arrangement and is the default;
// "strong" plays StrongArrangement.
enum class BotLevel { Classic, Strong };

inline constexpr BotLevel kDefaultBotLevel = BotLevel::Classic;

// The setting of this device that holds the level of the bots of offline matches, as the
// level's name.
inline constexpr const char* kBotLevelKey = "BOTLEVEL";

// "classic" or "strong".
std::string_view BotLevelName(BotLevel level);
// The level of a name, nullopt for any other text.
std::optional<BotLevel> ParseBotLevel(std::string_view name);

// The level the local settings hold; the default when none, or a name of no level, is stored.
BotLevel StoredBotLevel();
void StoreBotLevel(BotLevel level);

// The play order a bot of `level` gives a 13-card hand. `tieRank`, `seed` and `samples` are
// those of StrongArrangement; the classic level uses none of them.
CardList ArrangeForLevel(BotLevel level, const CardList& hand, int tieRank, std::uint64_t seed,
                         int samples);

}  // namespace fs
