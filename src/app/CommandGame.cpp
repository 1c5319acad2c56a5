#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/BackKey.h"
#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "app/MenuScreens.h"
#include "app/OnlineSettings.h"
#include "app/PhotoPickerPanel.h"
#include "app/ServicePanels.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/net/WebSocketTransport.h"
#include "platform/sdl/PointerInput.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SdlDevice.h"
#include "platform/sdl/SdlShare.h"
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
// The game in its window, on the player's stores.
int RunWindowed(const WindowOptions& options, double timeScale, const LocalServicesConfig& config,
                const std::string& server, const std::string& caFile) {
    // The client outlives the session, whose scene's NetManager uses it to the end.
    std::unique_ptr<ProtocolClient> client = MakeWebSocketMultiplayer();
    std::string error;
    std::unique_ptr<GameSession> session = GameSession::OpenLocal(config, &error);
    if (!session) {
        PrintError(error);
        return 1;
    }
    // The settings screen's four-colour switch takes effect on the next frame.
    WindowOptions windowOptions = options;
    SdlApp* shown = nullptr;
    windowOptions.onFrame = [&shown, always = options.fourColourSuits] {
        if (shown) {
            shown->renderer().SetFourColourSuits(
                always || LocalSettings::Current().GetInt(kFourColourSuitsKey) != 0);
        }
    };
    std::unique_ptr<SdlApp> window = SdlApp::Open(session->scene(), windowOptions, &error);
    if (!window) {
        PrintError(error);
        return 1;
    }
    PhotoPickerPanel picker(session->scene());
    ServicePanels services(session->scene(), session->localGameServices(), config.account);
    BackKey back(&session->ads(), &picker, &services);
    window->input().onBack = [&back] { back.Press(); };
    SdlScreenCapture capture(*window);
    SdlClipboard clipboard;
    session->UseWindow(capture, clipboard);
    shown = window.get();
    session->UseHaptics(window->haptics());
    session->UseMultiplayer(client.get(), OnlineSettings(server, caFile));
    session->Load(&window->audio(), &window->shell(), &picker, &services);
    session->scene().SetTimeScale(static_cast<float>(timeScale));
    window->Run();
    return 0;
}
}  // namespace

// `foursets [--headless] [--run-for SECONDS] [--data-dir DIR]`: the game itself.
int RunGame(int argc, char** argv) {
    CLI::App app("foursets: a four-seat card game", "foursets");
    CommonOptions common;
    common.AddTo(app);
    bool headless = false;
    std::optional<double> runFor;
    std::string captureDir;
    double timeScale = 1;
    bool fourColours = false;
    bool software = false;
    std::string server = DefaultServerUrl();
    app.add_flag("--headless", headless, "Run the scene without a window, in virtual time");
    app.add_option("--run-for", runFor,
                   "Seconds to run: virtual time when headless (default 10), real time in the "
                   "window (default: until it is closed)")
        ->check(CLI::Range(0.0, 1.0e7));
    app.add_option("--capture", captureDir,
                   "Save a PNG of the window to DIR every time the shown panel changes");
    app.add_option("--time-scale", timeScale, "Game time per real second in the window")
        ->check(CLI::Range(0.01, 1000.0))
        ->capture_default_str();
    app.add_flag("--four-colour-suits", fourColours, "Draw the four suits in four colours");
    app.add_flag("--software-renderer", software, "Draw with SDL's software renderer");
    std::string caFile;
    app.add_option("--server", server,
                   "The room server for online play, ws://HOST:PORT or wss://HOST:PORT (or "
                   "FOURSETS_SERVER)")
        ->capture_default_str();
    app.add_option("--ca", caFile,
                   "PEM file of the authorities a wss:// server's certificate must chain to "
                   "(default: the system's)")
        ->check(CLI::ExistingFile);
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
    if (headless)
        return RunHeadless(runFor.value_or(10), config);
    WindowOptions options;
    options.runForSeconds = runFor.value_or(0);
    options.fourColourSuits = fourColours;
    options.softwareRenderer = software;
    if (!captureDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(captureDir, ec);
        if (ec) {
            PrintError("cannot create " + captureDir + ": " + ec.message());
            return 1;
        }
        options.captureDir = captureDir;
        options.captureName = [] {
            UIManager* ui = UIManager::m_instance;
            SceneObject* shown = ui ? ui->ShownPanel() : nullptr;
            return shown ? shown->name() : std::string();
        };
    }
    if (!ParseWebSocketUrl(server)) {
        PrintError("--server: not a ws://HOST:PORT or wss://HOST:PORT address: " + server);
        return 2;
    }
    return RunWindowed(options, timeScale, config, server, caFile);
}

}  // namespace fs
