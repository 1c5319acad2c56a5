#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "app/LoginForm.h"
#include "app/MenuScreens.h"
#include "app/OnlineSettings.h"
#include "app/PanelInput.h"
#include "app/PhotoPickerPanel.h"
#include "app/RemoteSignIn.h"
#include "app/ServerServicePanels.h"
#include "app/ServicePanels.h"
#include "online/NetManager.h"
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
// Ends the account's connection before the session's scene goes, so its thread posts nothing
// more to that scene.
struct CloseBeforeScene {
    std::unique_ptr<RemoteAccount>& remote;
    ~CloseBeforeScene() {
        if (remote)
            remote->client().Close();
    }
};

// The session on the player's stores, on the account of `server` when one is named (`remote`
// then holds it, and must outlive the session); nullptr, with the error printed, when the
// stores cannot be opened.
std::unique_ptr<GameSession> OpenGame(const LocalServicesConfig& config, const std::string& server,
                                      const std::string& caFile,
                                      std::unique_ptr<RemoteAccount>& remote) {
    std::string error;
    std::unique_ptr<GameSession> session = GameSession::OpenLocal(config, &error);
    if (!session) {
        PrintError(error);
        return nullptr;
    }
    if (!server.empty())
        remote = UseServerAccount(*session, server, config.account, caFile);
    return session;
}

// The headless run: the real scene from its start, in virtual time, for `seconds`.
int RunHeadless(double seconds, const LocalServicesConfig& config, const std::string& server,
                const std::string& caFile) {
    std::unique_ptr<RemoteAccount> remote;  // outlives the session's scene
    std::unique_ptr<GameSession> session = OpenGame(config, server, caFile, remote);
    if (!session)
        return 1;
    CloseBeforeScene closeFirst{remote};
    session->Load(nullptr, nullptr, nullptr, remote ? &remote->games() : nullptr);
    std::vector<std::string> panels;
    SceneObject* shown = nullptr;
    // Frames at least every quarter second, so that every panel change is seen; idle spans
    // pass in quarter-second frames too.
    Scene& scene = session->scene();
    while (scene.time().time + 1e-9 < seconds) {
        const double step = std::min(0.25, seconds - scene.time().time);
        if (!session->driver().JumpToNextWake(step))
            scene.Frame(step);
        if (remote)
            remote->Tick();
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
// `server`: the account's server, empty for the local account; `roomServer`: the rooms'.
int RunWindowed(const WindowOptions& options, double timeScale, const LocalServicesConfig& config,
                const std::string& server, const std::string& roomServer,
                const std::string& caFile) {
    // The client outlives the session, whose scene's NetManager uses it to the end.
    std::unique_ptr<ProtocolClient> client = MakeWebSocketMultiplayer();
    std::unique_ptr<RemoteAccount> remote;  // outlives the session's scene
    std::unique_ptr<GameSession> session = OpenGame(config, server, caFile, remote);
    if (!session)
        return 1;
    CloseBeforeScene closeFirst{remote};
    std::string error;
    // The settings screen's four-colour switch takes effect on the next frame.
    WindowOptions windowOptions = options;
    SdlApp* shown = nullptr;
    std::unique_ptr<LoginForm> login;
    bool offline = false;  // the player chose the local account over the server's
    windowOptions.onFrame = [&shown, &remote, &login, &offline, always = options.fourColourSuits] {
        if (offline && login) {
            login.reset();
            remote->client().Close();
        }
        if (remote && !offline)
            remote->Tick();
        if (login)
            login->Tick();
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
    RouteInputToPanels(window->input());
    SdlScreenCapture capture(*window);
    SdlClipboard clipboard;
    session->UseWindow(capture, clipboard);
    shown = window.get();
    session->UseHaptics(window->haptics());
    session->UseMultiplayer(client.get(), OnlineSettings(roomServer, caFile));
    std::optional<ServerServicePanels> serverServices;
    if (remote)
        serverServices.emplace(services, remote->games());
    session->Load(&window->audio(), &window->shell(), &picker,
                  remote ? static_cast<GameServices*>(&*serverServices) : &services);
    if (remote) {
        login = std::make_unique<LoginForm>(session->scene(), *remote);
        login->onPlayOffline = [&offline, &session, &services] {
            offline = true;
            session->PlayOnLocalAccount(services);
        };
        login->ShowIfSignedOut();
    }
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
    bool masterRun = false;
    app.add_flag("--master-run", masterRun,
                 "Rooms this game creates are master-run (it deals and runs their match) even "
                 "where the server offers server-run rooms");
    std::string caFile;
    AddCaOption(app, caFile);
    LocalServicesConfig config;
    std::string envError;
    bool envOk = config.ApplyEnvironment(&envError);
    std::string server;  // given or $FOURSETS_SERVER; empty: none chosen
    AddServerOption(app, server,
                    "The foursets-server, ws://HOST:PORT or wss://HOST:PORT (default "
                    "$FOURSETS_SERVER): its rooms for online play and, with --account, the account "
                    "keeping the profile; without it the rooms are at " +
                        std::string(kDefaultServerUrl));
    CLI::Option* accountOption =
        app.add_option("--account", config.account,
                       "The account: with --server, the server's account keeping the profile; "
                       "else the local one (default $FOURSETS_ACCOUNT)")
            ->capture_default_str();
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    if (!envOk) {
        PrintError(envError);
        return 2;
    }
    common.Apply();
    NetManager::m_serverRunRooms = !masterRun;
    LogSetup logs;
    logs.ForGame(common.log);
    Random::ReseedDefaultFromSystem();
    // The profile is kept on the server only for an account named there; a --server alone
    // (or $FOURSETS_SERVER) names the rooms, and the profile stays this machine's.
    const std::string accountServer = accountOption->count() > 0 ? server : std::string();
    if (headless)
        return RunHeadless(runFor.value_or(10), config, accountServer, caFile);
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
            SceneObject* shown = ui ? ui->TopPanel() : nullptr;
            return shown ? shown->name() : std::string();
        };
    }
    const std::string roomServer = server.empty() ? DefaultServerUrl() : server;
    if (!ParseWebSocketUrl(roomServer)) {
        PrintError("--server: not a ws://HOST:PORT or wss://HOST:PORT address: " + roomServer);
        return 2;
    }
    return RunWindowed(options, timeScale, config, accountServer, roomServer, caFile);
}

}  // namespace fs
