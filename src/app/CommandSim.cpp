#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/AutoPlayer.h"
#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "app/MatchReport.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/Settlement.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {
// Virtual seconds a match may take before the run is called stuck.
constexpr double kMatchLimit = 24 * 3600;
constexpr double kStartLimit = 600;

// Presses the buttons a player using automatic arrangement and automatic play would press,
// whenever the ready panel is up. Returns when the finish panel shows.
bool PlayToFinish(GameSession& session) {
    AutoPlayer player;
    return session.driver().RunUntil(
        [&] {
            UIManager* ui = UIManager::m_instance;
            if (!ui || !GameManager::m_instance)
                return false;
            if (ui->m_finishGamePanel->activeSelf())
                return true;
            player.Press();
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
    std::unique_ptr<GameSession> session = GameSession::OpenInMemory();
    session->Load();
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
        nlohmann::ordered_json out = MatchReport(m, coinsBefore, experienceBefore, seconds);
        GameManager& gm = *GameManager::m_instance;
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
