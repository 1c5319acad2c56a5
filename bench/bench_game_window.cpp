// One offline match of the real game in its window (run it under xvfb-run; SDL's software
// renderer unless FS_BENCH_GPU is set; every frame drawn whole, without the still layer, when
// FS_BENCH_NO_STILL_LAYER is set): frame times with the full table (median, 99th percentile and
// their sum over the match), the time from the start of the program to the main menu drawn, and
// the peak resident memory. With a directory argument it also saves a capture of the table in the
// middle of a trick and one of the finish panel there (table-mid-trick.png, finish-panel.png).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "app/GameSession.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlDevice.h"
#include "profile/CloudService.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace {

using namespace fs;
using Clock = std::chrono::steady_clock;
const auto kMainEntered = Clock::now();

double Quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

bool AllSetsOnTable() {
    GameManager& gm = *GameManager::m_instance;
    for (SceneObject* place :
         {gm.m_playerTable, gm.m_playerUpTable, gm.m_playerLeftTable, gm.m_playerRightTable}) {
        if (place->childCount() < 3)
            return false;
    }
    return gm.Model().HandsPlayed() >= 2;  // a table with won piles, from the third hand
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shots = argc > 1 ? argv[1] : "";
    setenv("SDL_VIDEO_EGL_DRIVER", "none", 0);
    Random::SeedDefault(11);
    auto session = GameSession::OpenInMemory();
    WindowOptions options;
    options.vsync = false;
    options.audio = false;
    options.softwareRenderer = std::getenv("FS_BENCH_GPU") == nullptr;
    options.captureDir = shots;
    std::string error;
    auto app = SdlApp::Open(session->scene(), options, &error);
    if (!app) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    const bool stillLayer = std::getenv("FS_BENCH_NO_STILL_LAYER") == nullptr;
    app->renderer().SetStillLayer(stillLayer);
    session->Load(nullptr, &app->shell());
    while (!GameSession::AtMainMenu())
        app->Step(1.0 / 60);
    app->Step(1.0 / 60);  // the main menu drawn
    const double startMs =
        std::chrono::duration<double, std::milli>(Clock::now() - kMainEntered).count();

    UIManager& menus = *UIManager::m_instance;
    if (!shots.empty()) {
        // The menu screens, as a player finds them.
        auto shoot = [&](void (UIManager::*show)(), const char* name) {
            (menus.*show)();
            for (int i = 0; i < 20; ++i)
                app->Step(1.0 / 60);
            auto path = app->Capture(name);
            if (path)
                std::filesystem::rename(*path, shots + "/" + name + ".png");
        };
        shoot(&UIManager::MainPanel, "main-menu");
        shoot(&UIManager::HowToPanel, "how-to-play");
        shoot(&UIManager::SettingsPanel, "settings");
        shoot(&UIManager::ProfilePanel, "profile");
        menus.MainPanel();
    }
    CloudService::m_instance->SetGameSpeed(0.5);
    session->scene().SetTimeScale(8);
    UIManager& ui = *UIManager::m_instance;
    ui.PlayNowButton();
    std::vector<double> frames;
    bool tableShot = false;
    while (!ui.FinishShown()) {
        if (ui.Table().m_readyGamePanel->activeInHierarchy()) {
            if (!GameManager::m_instance->m_autoMode)
                ui.AutoPlayButton();
            ui.AutoSortButton();
            ui.ReadyButton();
        }
        const auto t = Clock::now();
        if (!app->Step(1.0 / 60))
            return 1;
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        if (!tableShot && !shots.empty() && AllSetsOnTable()) {
            for (int i = 0; i < 20; ++i)
                app->Step(0);  // the last set lands
            auto path = app->Capture("table-mid-trick");
            if (path)
                std::filesystem::rename(*path, shots + "/table-mid-trick.png");
            tableShot = true;
        }
    }
    for (int i = 0; i < 30; ++i)
        app->Step(1.0 / 60);
    if (!shots.empty()) {
        auto path = app->Capture("finish-panel");
        if (path)
            std::filesystem::rename(*path, shots + "/finish-panel.png");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"renderer\": \"%s\", \"still_layer\": %s, \"frames\": %zu, \"frame_ms_median\": %.2f, "
        "\"frame_ms_p99\": "
        "%.2f, \"frame_ms_total\": %.0f, \"start_to_main_menu_ms\": %.0f, \"peak_rss_mb\": %.1f, "
        "\"hands\": %d, \"layer_renders\": %llu}\n",
        options.softwareRenderer ? "software" : "default", stillLayer ? "true" : "false",
        frames.size(), Quantile(frames, 0.5), Quantile(frames, 0.99),
        std::accumulate(frames.begin(), frames.end(), 0.0), startMs, usage.ru_maxrss / 1024.0,
        GameManager::m_instance->m_gameCount,
        static_cast<unsigned long long>(app->renderer().layerRenders()));
    return 0;
}
