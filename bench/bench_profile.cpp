// Figures of the profile on the local stores: one setter (a durable write), loading the whole
// profile, and one achievement check with every counter set.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/LocalSettings.h"
#include "platform/engine/Scene.h"
#include "platform/local/LocalGameServices.h"
#include "platform/local/SqliteCloudStore.h"
#include "platform/local/SqliteSettings.h"
#include "platform/local/SystemDevice.h"
#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"

namespace {

using namespace fs;

// A scene with the profile's managers on real local stores in a fresh temporary directory.
struct Rig {
    std::string dir;
    SystemDevice device;
    std::unique_ptr<SqliteCloudStore> store;
    std::unique_ptr<LocalGameServices> games;
    Scene scene;  // goes first: its managers hold the stores
    CloudService* cloud = nullptr;
    AchievementManager* achievements = nullptr;

    Rig() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "foursets-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        PostToMain post = [this](std::function<void()> t) { scene.Post(std::move(t)); };
        std::string error;
        LocalSettings::Install(SqliteSettings::Open(dir + "/settings.sqlite", &error));
        store = std::make_unique<SqliteCloudStore>(
            SqliteCloudStore::Options{SqliteCloudStore::PathFor(dir, "local"), false, 0}, post);
        LocalGameServices::Options g{dir + "/gameservices.sqlite", "local", "bench"};
        games = std::make_unique<LocalGameServices>(g, post);
        SceneObject* managers = scene.CreateObject("Managers");
        cloud = managers->AddComponentWith<CloudService>([&](CloudService& c) {
            c.m_store = store.get();
            c.m_gameServices = games.get();
            c.m_device = &device;
        });
        achievements = managers->AddComponentWith<AchievementManager>(
            [&](AchievementManager& a) { a.m_device = &device; });
        scene.CreateObject("GameService")->AddComponentWith<GameService>([&](GameService& s) {
            s.m_services = games.get();
        });
        games->Authenticate([](bool, const ErrorText&) {});
        store->Initialise();
        scene.Frame(0);  // signed in, profile registered and loaded
    }
    ~Rig() {
        scene.Frame(0);
        LocalSettings::Install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_SetterDurableWrite(benchmark::State& state) {
    Rig rig;
    double won = 0;
    for (auto _ : state)
        rig.cloud->SetWon(++won);
}
BENCHMARK(BM_SetterDurableWrite)->Unit(benchmark::kMicrosecond);

void BM_LoadWholeProfile(benchmark::State& state) {
    Rig rig;
    for (auto _ : state)
        rig.cloud->OnKeyValueStoreInitialised(true);
}
BENCHMARK(BM_LoadWholeProfile)->Unit(benchmark::kMicrosecond);

// Every counter far above its highest threshold, so all 49 checks report.
void SetAllCounters(const Rig& rig) {
    int day = rig.device.LocalDayOfYear();
    LocalSettings& s = LocalSettings::Current();
    for (const char* key :
         {"OFFLINECOUNT", "OFFLINEWIN", "OFFLINEWINCONS", "ONLINECOUNT", "ONLINEWIN",
          "ONLINEWINCONS", "COINSROOM", "COINSROOMWIN", "COINCOUNT"}) {
        s.SetInt(key, 1000000);
    }
    s.SetInt(AchievementManager::DayKey(day), 1000);
    s.SetInt(AchievementManager::WeekKey(day), 1000);
}

// One check on the game's settings store (SQLite); the achievements are unlocked already (the
// steady state). Each iteration also runs the frame that delivers the 49 completions.
void BM_CheckAchievementAllSet(benchmark::State& state) {
    Rig rig;
    SetAllCounters(rig);
    rig.achievements->CheckAchievement();
    rig.scene.Frame(0);
    for (auto _ : state) {
        rig.achievements->CheckAchievement();
        rig.scene.Frame(0);
    }
}
BENCHMARK(BM_CheckAchievementAllSet)->Unit(benchmark::kMicrosecond);

// The same with the counters in memory: the check and its 49 reports without the settings reads.
void BM_CheckAchievementAllSetInMemory(benchmark::State& state) {
    Rig rig;
    LocalSettings::Install(std::make_unique<MemorySettings>());
    SetAllCounters(rig);
    rig.achievements->CheckAchievement();
    rig.scene.Frame(0);
    for (auto _ : state) {
        rig.achievements->CheckAchievement();
        rig.scene.Frame(0);
    }
}
BENCHMARK(BM_CheckAchievementAllSetInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
