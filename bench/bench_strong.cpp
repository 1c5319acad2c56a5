// One decision of the strong bot: sampling the hidden cards, the figures of every set at every
// trick and the search of all play orders, for seeded random hands, at the default sample count
// and at a few others (the argument).
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "platform/engine/Random.h"
#include "rules/CardContent.h"
#include "rules/StrongArrangement.h"

namespace {

constexpr std::size_t kInputs = 64;

std::vector<fs::CardList> RandomHands() {
    fs::Random rng(4321);
    fs::CardList pack;
    for (const fs::Card& c : fs::CardContent::Pack())
        pack.push_back(&c);
    std::vector<fs::CardList> hands;
    for (std::size_t n = 0; n < kInputs; ++n) {
        for (int i = 0; i < 13; ++i)
            std::swap(pack[static_cast<std::size_t>(i)],
                      pack[static_cast<std::size_t>(rng.Range(i, 52))]);
        hands.emplace_back(pack.begin(), pack.begin() + 13);
    }
    return hands;
}

void BM_StrongDecision(benchmark::State& state) {
    const std::vector<fs::CardList> hands = RandomHands();
    const int samples = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        const fs::CardList& hand = hands[i % kInputs];
        fs::StrongArrangement strong(hand, static_cast<int>(i % 4), i, samples);
        benchmark::DoNotOptimize(strong.Best().data());
        ++i;
    }
}
BENCHMARK(BM_StrongDecision)
    ->Arg(fs::kStrongSamples)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
