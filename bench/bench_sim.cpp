// The simulator's offline matches in one process: on the match model with a real session's
// profile (what `foursets sim` plays), and on the table scene frame by frame (`--table`), with
// no log sink attached. Each iteration is one whole match from the main menu back to it.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "app/GameSession.h"
#include "app/SimMatch.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/local/MemoryCloudStore.h"
#include "profile/CloudService.h"

namespace {

void BM_SimMatch(benchmark::State& state) {
    const bool onTable = state.range(0) != 0;
    fs::Random::SeedDefault(1);
    fs::CloudService::ResetCache();
    std::unique_ptr<fs::MemoryCloudStore> profile;  // outlives the session's scene
    std::unique_ptr<fs::GameSession> session = fs::GameSession::OpenInMemory();
    // The fresh profile in a table of the process, as `foursets sim` keeps it.
    fs::Scene& scene = session->scene();
    profile = std::make_unique<fs::MemoryCloudStore>(
        [&scene](std::function<void()> task) { scene.Post(std::move(task)); });
    session->UseStore(*profile);
    session->Load();
    if (!session->driver().RunUntil(fs::GameSession::AtMainMenu, 600)) {
        state.SkipWithError("the profile did not load");
        return;
    }
    long long hands = 0;
    for (auto _ : state) {
        // Coins enough for every match: the fee is taken from them.
        if (fs::CloudService::m_coin < 1500)
            fs::CloudService::m_instance->SetCoin(15000);
        std::string error;
        std::optional<fs::SimMatch> m =
            onTable ? fs::PlaySceneMatch(*session, &error) : fs::PlayModelMatch(*session);
        if (!m) {
            state.SkipWithError(error.empty() ? "the model refused a step" : error.c_str());
            break;
        }
        hands += static_cast<long long>(m->handPoints.size());
    }
    state.SetItemsProcessed(state.iterations());  // matches
    state.counters["hands"] =
        benchmark::Counter(static_cast<double>(hands), benchmark::Counter::kIsRate);
    session.reset();
    fs::CloudService::ResetCache();
}
BENCHMARK(BM_SimMatch)->ArgName("table")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
