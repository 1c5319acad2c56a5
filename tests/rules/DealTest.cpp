#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/engine/Random.h"
#include "rules/CardContent.h"
#include "rules/Deal.h"

namespace fs::test {
namespace {

CardList PackList() {
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);
    return pack;
}

// The deal as its rule says it: each draw is an index into the cards not dealt yet, kept in pack
// order as a list the taken card leaves.
std::array<CardList, 4> ListDeal(CardList left, Random& rng) {
    std::array<CardList, 4> hands;
    for (int round = 0; round < 13; ++round) {
        for (CardList& hand : hands) {
            const int index = rng.Range(0, static_cast<int>(left.size()));
            hand.push_back(left[static_cast<std::size_t>(index)]);
            left.erase(left.begin() + index);
        }
    }
    return hands;
}

TEST(Deal, EveryDrawTakesTheCardOfThatIndexAmongThoseLeft) {
    const CardList pack = PackList();
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        Random a(seed), b(seed), c(seed);
        const DealtHands dealt = DealRandomHands(std::span<const Card* const, 52>(pack), a);
        const std::array<CardList, 4> expected = ListDeal(pack, b);
        const std::array<CardList, 4> lists = DealRandom(pack, c);
        for (std::size_t h = 0; h < 4; ++h) {
            ASSERT_EQ(CardList(dealt[h].begin(), dealt[h].end()), expected[h]) << seed;
            ASSERT_EQ(lists[h], expected[h]) << seed;
        }
        // Both forms draw exactly as many numbers as the list does.
        const std::uint32_t next = b.NextU32();
        ASSERT_EQ(a.NextU32(), next) << seed;
        ASSERT_EQ(c.NextU32(), next) << seed;
    }
}

}  // namespace
}  // namespace fs::test
