// The rules: the automatic arrangement of random 13-card hands and the set value of random
// three- and four-card sets, with no log sink attached (the default).
#include <benchmark/benchmark.h>

#include <span>
#include <utility>
#include <vector>

#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/CardContent.h"
#include "rules/SetValue.h"

namespace {

using fs::CardList;

// Inputs per benchmark: a power of two, so that picking the next one costs a mask.
constexpr std::size_t kInputs = 4096;

// `count` random hands of `size` distinct cards, drawn from a seeded source.
std::vector<CardList> RandomHands(int count, int size) {
    fs::Random rng(1234);
    CardList pack;
    for (const fs::Card& c : fs::CardContent::Pack())
        pack.push_back(&c);
    std::vector<CardList> hands;
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < size; ++i)
            std::swap(pack[i], pack[rng.Range(i, 52)]);
        hands.emplace_back(pack.begin(), pack.begin() + size);
    }
    return hands;
}

void BM_ArrangeHand(benchmark::State& state) {
    const std::vector<CardList> hands = RandomHands(kInputs, 13);
    std::size_t i = 0;
    for (auto _ : state) {
        CardList arranged = fs::ArrangeHand(hands[i++ % kInputs]);
        benchmark::DoNotOptimize(arranged.data());
    }
}
BENCHMARK(BM_ArrangeHand);

void BM_SetValue(benchmark::State& state) {
    // The sets lie one after the other, as the cards of a table place would.
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    CardList cards;
    for (const CardList& set : RandomHands(kInputs, static_cast<int>(size))) {
        cards.insert(cards.end(), set.begin(), set.end());
    }
    const std::span<const fs::Card* const> all(cards);
    std::size_t i = 0;
    for (auto _ : state) {
        int value = fs::SetValue(all.subspan((i++ % kInputs) * size, size));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_SetValue)->Arg(3)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
