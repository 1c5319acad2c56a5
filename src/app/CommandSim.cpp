#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "app/RemoteSignIn.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/Settlement.h"
#include "platform/engine/DataDir.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "platform/remote/AccountWait.h"
#include "platform/remote/RemoteAccount.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {
// Virtual seconds a match may take before the run is called stuck.
constexpr double kMatchLimit = 24 * 3600;
constexpr double kStartLimit = 600;

const char* SeatName(int i) {
    static constexpr const char* kNames[4] = {"local", "right", "top", "left"};
    return kNames[i];
}

// Presses the buttons a player using automatic arrangement and automatic play would press,
// whenever the ready panel is up. Returns when the finish panel shows.
bool PlayToFinish(GameSession& session) {
    bool pressedThisHand = false;
    return session.driver().RunUntil(
        [&] {
            UIManager* ui = UIManager::m_instance;
            GameManager* gm = GameManager::m_instance;
            if (!ui || !gm)
                return false;
            if (ui->m_finishGamePanel->activeSelf())
                return true;
            bool readyUp = ui->m_readyGamePanel->activeInHierarchy();
            if (readyUp && !pressedThisHand) {
                if (!gm->m_autoMode)
                    ui->AutoPlayButton();
                ui->AutoSortButton();
                ui->ReadyButton();
                pressedThisHand = true;
            } else if (!readyUp) {
                pressedThisHand = false;
            }
            return false;
        },
        kMatchLimit);
}
}  // namespace

// `foursets sim [--matches N] [--seed S] [--speed X]`: complete offline matches in the real
// scene, headless, in virtual time, one JSON line per match and a summary line.
int RunSim(int argc, char** argv) {
    CLI::App app("Play complete offline matches headless, in virtual time", "foursets sim");
    CommonOptions common;
    common.AddTo(app);
    int matches = 1;
    std::optional<std::uint64_t> seed;
    std::optional<double> speed;
    app.add_option("--matches", matches, "Number of matches to play")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--seed", seed, "Seed for a reproducible run");
    app.add_option("--speed", speed, "Game speed in seconds (default: the profile's, 2)")
        ->check(CLI::Range(0.0, 60.0));
    std::string server;
    std::string account;
    AddServerOption(app, server);
    app.add_option("--account", account, "With --server: the account whose profile is played");
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);

    if (seed) {
        Random::SeedDefault(*seed);
    } else {
        Random::ReseedDefaultFromSystem();
    }
    if (!server.empty() && account.empty()) {
        PrintError("--server needs --account");
        return 2;
    }
    std::unique_ptr<RemoteAccount> remote;  // outlives the session's scene
    std::unique_ptr<GameSession> session = GameSession::OpenInMemory();
    if (!server.empty()) {
        Scene& scene = session->scene();
        remote = std::make_unique<RemoteAccount>(
            DataDir::Get(), server, account,
            [&scene](std::function<void()> task) { scene.Post(std::move(task)); });
        std::string error;
        if (!SignInForCommand(remote->client(), server, account, error)) {
            PrintError(error);
            return 1;
        }
        remote->SignedIn();
        // The first match starts from the account's balance on the server.
        if (!PollUntil(
                remote->client(), [&] { return remote->store().fresh(); }, 30)) {
            PrintError("the server did not send the profile");
            return 1;
        }
        RemoteAccount* r = remote.get();
        r->client().SetWake([&scene, r] { scene.Post([r] { r->client().Poll(); }); });
        session->UseStore(remote->store());
        session->Load(nullptr, nullptr, nullptr, &remote->games());
    } else {
        session->Load();
    }
    if (!session->driver().RunUntil(GameSession::AtMainMenu, kStartLimit)) {
        PrintError("the profile did not load");
        return 1;
    }
    if (speed)
        CloudService::m_instance->SetGameSpeed(*speed);

    const auto wallStart = std::chrono::steady_clock::now();
    long long totalHands = 0;
    double totalSeconds = 0;
    int played = 0;
    for (int m = 1; m <= matches; ++m) {
        const double coinsBefore = CloudService::m_coin;
        const double experienceBefore = CloudService::m_experience;
        if (coinsBefore < 1500) {
            nlohmann::ordered_json out;
            out["match"] = m;
            out["outcome"] = "not-enough-coins";
            out["coins"] = static_cast<long long>(coinsBefore);
            std::printf("%s\n", out.dump().c_str());
            break;
        }
        const double t0 = session->scene().time().time;
        UIManager::m_instance->PlayNowButton();
        if (!PlayToFinish(*session)) {
            PrintError("match " + std::to_string(m) + " did not finish");
            return 1;
        }
        const double seconds = session->scene().time().time - t0;
        CardManager& cm = *CardManager::m_instance;
        GameManager& gm = *GameManager::m_instance;
        const std::array<Player*, 4> seats{cm.m_player, cm.m_playerRight, cm.m_playerUp,
                                           cm.m_playerLeft};
        std::vector<Player*> ranking =
            RankByTotal({cm.m_player, cm.m_playerUp, cm.m_playerRight, cm.m_playerLeft});
        nlohmann::ordered_json out;
        out["match"] = m;
        out["hands"] = gm.m_gameCount;
        out["seats"] = nlohmann::ordered_json::array();
        for (Player* p : seats) {
            nlohmann::ordered_json seat;
            seat["name"] = p->m_playerNickname;
            seat["total"] = TotalOf(*p);
            seat["hands"] = std::vector<int>(p->m_score.begin() + 1, p->m_score.end());
            out["seats"].push_back(seat);
        }
        out["ranking"] = nlohmann::ordered_json::array();
        int place = 0;
        for (size_t r = 0; r < ranking.size(); ++r) {
            for (int s = 0; s < 4; ++s) {
                if (ranking[r] == seats[s])
                    out["ranking"].push_back(SeatName(s));
            }
            if (ranking[r] == cm.m_player)
                place = static_cast<int>(r) + 1;
        }
        out["place"] = place;
        out["fee"] = gm.m_entenceFee;
        out["pay"] = PayForPlace(place, gm.m_entenceFee);
        out["coins_before"] = static_cast<long long>(coinsBefore);
        out["coins_after"] = static_cast<long long>(CloudService::m_coin);
        out["experience_gained"] =
            static_cast<long long>(CloudService::m_experience - experienceBefore);
        out["won"] = static_cast<long long>(CloudService::m_won);
        out["lost"] = static_cast<long long>(CloudService::m_lost);
        out["game_seconds"] = seconds;
        std::printf("%s\n", out.dump().c_str());
        totalHands += gm.m_gameCount;
        totalSeconds += seconds;
        ++played;

        // Home: the scene reloads to the main menu.
        UIManager::m_instance->HomeButton();
        const int reloads = session->scene().reloadCount();
        if (!session->driver().RunUntil(
                [&] {
                    return session->scene().reloadCount() > reloads && GameSession::AtMainMenu();
                },
                kStartLimit)) {
            PrintError("the main menu did not come back after match " + std::to_string(m));
            return 1;
        }
    }
    if (remote) {
        // Every change reaches the server before the run ends.
        remote->client().SetWake(nullptr);
        auto sent = [&] {
            remote->Tick();
            return remote->store().pending() == 0;
        };
        if (!PollUntil(remote->client(), sent, 120))
            PrintError("some profile changes are still waiting for the server");
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json summary;
    summary["matches"] = played;
    summary["mean_hands"] = played ? static_cast<double>(totalHands) / played : 0.0;
    summary["mean_game_seconds"] = played ? totalSeconds / played : 0.0;
    summary["matches_per_second"] = wall > 0 ? played / wall : 0.0;
    if (std::getenv("FS_FRAMES"))
        summary["frames"] = session->scene().time().frameCount;
    nlohmann::ordered_json line;
    line["summary"] = summary;
    std::printf("%s\n", line.dump().c_str());
    return 0;
}

}  // namespace fs
