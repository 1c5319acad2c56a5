#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/local/LocalServicesConfig.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"

namespace fs {

namespace {
// The headless run: the real scene from its start, in virtual time, for `seconds`.
int RunHeadless(double seconds, const LocalServicesConfig& config) {
    std::string error;
    std::unique_ptr<GameSession> session = GameSession::OpenLocal(config, &error);
    if (!session) {
        PrintError(error);
        return 1;
    }
    session->Load();
    std::vector<std::string> panels;
    SceneObject* shown = nullptr;
    // Frames at least every quarter second, so that every panel change is seen; idle spans
    // pass in quarter-second frames too.
    Scene& scene = session->scene();
    while (scene.time().time + 1e-9 < seconds) {
        const double step = std::min(0.25, seconds - scene.time().time);
        if (!session->driver().JumpToNextWake(step))
            scene.Frame(step);
        UIManager* ui = UIManager::m_instance;
        SceneObject* now = ui ? ui->ShownPanel() : nullptr;
        if (now && now != shown)
            panels.push_back(now->name());
        shown = now;
    }
    nlohmann::ordered_json out;
    out["seconds"] = session->scene().time().time;
    out["panels"] = panels;
    out["loaded"] = CloudService::m_loaded;
    out["nickname"] = CloudService::m_nickname;
    out["coins"] = static_cast<long long>(CloudService::m_coin);
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
}  // namespace

// `foursets [--headless] [--run-for SECONDS] [--data-dir DIR]`: the game itself.
int RunGame(int argc, char** argv) {
    CLI::App app("foursets: a four-seat card game", "foursets");
    CommonOptions common;
    common.AddTo(app);
    bool headless = false;
    double runFor = 10;
    app.add_flag("--headless", headless, "Run the scene without a window, in virtual time");
    app.add_option("--run-for", runFor, "Seconds to run (virtual time when headless)")
        ->check(CLI::Range(0.0, 1.0e7))
        ->capture_default_str();
    LocalServicesConfig config;
    std::string envError;
    bool envOk = config.ApplyEnvironment(&envError);
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    if (!envOk) {
        PrintError(envError);
        return 2;
    }
    common.Apply();
    LogSetup logs;
    logs.ForGame();
    Random::ReseedDefaultFromSystem();
    if (!headless) {
        std::fprintf(stderr, "foursets: no window in this build; running headless\n");
    }
    return RunHeadless(runFor, config);
}

}  // namespace fs
