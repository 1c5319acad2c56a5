// The match driver alone: complete hands with four classic bots (the driver's own deal, the
// bots' arrangements and sets, the timeline of the hand, every event), against the same hands
// played straight on the match model, with no log sink attached (the default).
#include <benchmark/benchmark.h>

#include "platform/engine/Random.h"
#include "rules/CardContent.h"
#include "rules/ClassicPlayout.h"
#include "rules/Deal.h"
#include "rules/MatchDriver.h"

namespace {

fs::DriverConfig FourBots() {
    fs::DriverConfig config;
    config.control = {fs::SeatControl::Bot, fs::SeatControl::Bot, fs::SeatControl::Bot,
                      fs::SeatControl::Bot};
    return config;
}

void BM_DriverClassicHand(benchmark::State& state) {
    fs::Random rng(4321);
    const fs::DriverConfig config = FourBots();
    fs::MatchDriver driver(config, &rng);
    for (auto _ : state) {
        if (driver.IsOver())
            driver = fs::MatchDriver(config, &rng);
        const int hand = driver.State().HandsPlayed();
        while (driver.State().HandsPlayed() == hand) {
            if (!driver.RunToNextEvent()) {
                state.SkipWithError("the driver stopped");
                return;
            }
        }
        driver.ClearEvents();
        benchmark::DoNotOptimize(driver);
    }
    state.SetItemsProcessed(state.iterations());  // hands
}
BENCHMARK(BM_DriverClassicHand);

// The baseline: the same work without the driver (a random deal, then the classic playout).
void BM_ModelClassicHand(benchmark::State& state) {
    fs::CardList pack;
    for (const fs::Card& c : fs::CardContent::Pack())
        pack.push_back(&c);
    fs::Random rng(4321);
    fs::MatchState match;
    for (auto _ : state) {
        if (match.IsOver())
            match = fs::MatchState{};
        if (!match.Deal(fs::DealRandom(pack, rng)) || !fs::PlayClassicHand(match)) {
            state.SkipWithError("a step was refused");
            return;
        }
        benchmark::DoNotOptimize(match);
    }
    state.SetItemsProcessed(state.iterations());  // hands
}
BENCHMARK(BM_ModelClassicHand);

}  // namespace

BENCHMARK_MAIN();
