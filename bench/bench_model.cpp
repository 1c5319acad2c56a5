// The match model alone: complete hands with the classic bot in every seat (deal, the four
// automatic arrangements, sixteen sets, four tricks, the close of the hand), and copies of a
// match in play, with no log sink attached (the default).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/Random.h"
#include "rules/CardContent.h"
#include "rules/ClassicPlayout.h"
#include "rules/Deal.h"
#include "rules/MatchState.h"

namespace {

// Deals per benchmark: a power of two, so that picking the next one costs a mask.
constexpr std::size_t kDeals = 1024;

std::vector<std::array<fs::CardList, 4>> Deals() {
    fs::CardList pack;
    for (const fs::Card& c : fs::CardContent::Pack())
        pack.push_back(&c);
    fs::Random rng(4321);
    std::vector<std::array<fs::CardList, 4>> deals;
    for (std::size_t i = 0; i < kDeals; ++i)
        deals.push_back(fs::DealRandom(pack, rng));
    return deals;
}

void BM_ClassicHand(benchmark::State& state) {
    const auto deals = Deals();
    fs::MatchState match;
    std::size_t i = 0;
    for (auto _ : state) {
        if (match.IsOver())
            match = fs::MatchState{};
        if (!match.Deal(deals[i++ % kDeals]) || !fs::PlayClassicHand(match)) {
            state.SkipWithError("a step was refused");
            break;
        }
        benchmark::DoNotOptimize(match);
    }
    state.SetItemsProcessed(state.iterations());  // hands
}
BENCHMARK(BM_ClassicHand);

void BM_CopyMatchInPlay(benchmark::State& state) {
    const auto deals = Deals();
    fs::MatchState match;
    (void)match.Deal(deals[0]);
    for (auto _ : state) {
        fs::MatchState copy = match;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyMatchInPlay);

}  // namespace

BENCHMARK_MAIN();
