/*
 * Turns a bot level into its setting text and back, and picks the arrangement by level.
 * StoreBotLevel writes the names that ParseBotLevel reads, so both must change together, or a
 * saved level silently falls back to the default.
 */
#include "rules/BotLevel.h"

#include <string>

#include "platform/engine/LocalSettings.h"
#include "rules/Arrangement.h"
#include "rules/StrongArrangement.h"

namespace fs {

std::string_view BotLevelName(BotLevel level) {
    return level == BotLevel::Strong ? "strong" : "classic";
}

std::optional<BotLevel> ParseBotLevel(std::string_view name) {
    if (name == "classic")
        return BotLevel::Classic;
    if (name == "strong")
        return BotLevel::Strong;
    return std::nullopt;
}

BotLevel StoredBotLevel() {
    return ParseBotLevel(LocalSettings::Current().GetString(kBotLevelKey))
        .value_or(kDefaultBotLevel);
}

void StoreBotLevel(BotLevel level) {
    LocalSettings::Current().SetString(kBotLevelKey, std::string(BotLevelName(level)));
}

CardList ArrangeForLevel(BotLevel level, const CardList& hand, int tieRank, std::uint64_t seed,
                         int samples) {
    if (level == BotLevel::Strong)
        return StrongArrangement(hand, tieRank, seed, samples).Best();
    // The logging variant, so each classic call also writes the SORT lines.
    return ArrangeHand(hand);
}

}  // namespace fs
