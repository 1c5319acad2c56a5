/*
 * Plays a series of matches on one game session and prints the results as JSON lines. The options
 * choose where the profile lives: a table in memory, the stores of a data directory, or an account
 * on a server. The session must load from that store and reach the main menu before the speed, the
 * bot level and the matches can follow. All matches share the session and its coin balance, so a
 * run can end early when the coins run out. A run on a data directory checks for lost writes at
 * each stage, and a server run waits at the end for its pending changes.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "app/MatchReport.h"
#include "app/RemoteSignIn.h"
#include "app/SimMatch.h"
#include "platform/engine/DataDir.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Random.h"
#include "platform/engine/Widgets.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/local/MemoryCloudStore.h"
#include "platform/remote/AccountWait.h"
#include "platform/remote/RemoteAccount.h"
#include "profile/CloudService.h"
#include "rules/BotLevel.h"

namespace fs {

namespace {
constexpr double kStartLimit = 600;

// The first write to the stores of the data directory that was not kept ("" while all were).
std::string LostWrite(GameSession& session) {
    // The profile store is asked first, so its failure is the one reported when the settings have
    // failed as well.
    if (const std::string& lost = session.profileStore().WriteFailure(); !lost.empty())
        return lost;
    return LocalSettings::Current().WriteFailure();
}
}  // namespace

// `foursets sim [--matches N] [--seed S] [--speed X] [--table] [--bot-level L]
// [--server URL --account NAME]`: complete offline matches, headless, one JSON line per match and
// a summary line. The matches run on the match model with the profile of a real session; with
// --table they are played on the table scene in virtual time, with the same deals and results for
// the same seed. With --server the profile is the account's on that server.
int RunSim(int argc, char** argv) {
    CLI::App app("Play complete offline matches headless, in virtual time", "foursets sim");
    CommonOptions common;
    common.AddTo(app);
    int matches = 1;
    // Optional, so that seed 0 is a real seed and differs from no seed. The same holds for a speed
    // of 0, which the range check allows.
    std::optional<std::uint64_t> seed;
    std::optional<double> speed;
    std::string profileDir;
    app.add_option("--matches", matches, "Number of matches to play")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--seed", seed, "Seed for a reproducible run");
    app.add_option("--speed", speed, "Game speed in seconds (default: the profile's, 2)")
        ->check(CLI::Range(0.0, 60.0));
    bool onTable = false;
    app.add_flag("--table", onTable,
                 "Play every match on the table scene, frame by frame, instead of on the model");
    std::string botLevel(BotLevelName(kDefaultBotLevel));
    app.add_option("--bot-level", botLevel, "The level of the three bots: classic or strong")
        ->check(CLI::IsMember({"classic", "strong"}))
        ->capture_default_str();
    app.add_option("--profile", profileDir,
                   "Play on the stores of this data directory (the account's profile, settings "
                   "...) instead of a fresh profile in memory; the log goes there too");
    LocalServicesConfig config;
    std::string envError;
    bool envOk = config.ApplyEnvironment(&envError);
    std::string server;
    std::string account;
    AddServerOption(app, server);
    std::string caFile;
    AddCaOption(app, caFile);
    app.add_option("--account", account, "With --server: the account whose profile is played");
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    // The environment only feeds config, and config is used only by OpenLocal below, so a bad
    // environment does not stop a run without --profile.
    if (!profileDir.empty() && !envOk) {
        PrintError(envError);
        return 2;
    }
    // Has to precede common.Apply(), which works on the options as they stand when it is called.
    if (!profileDir.empty())
        common.dataDir = profileDir;
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);
    if (!profileDir.empty())
        logs.ToDataDir();  // the run plays on that directory's stores, as the game does

    // Seeding comes before the session is opened, so whatever the load draws from the default
    // generator is also repeatable for a given seed.
    if (seed) {
        Random::SeedDefault(*seed);
    } else {
        Random::ReseedDefaultFromSystem();
    }
    if (!server.empty() && account.empty()) {
        PrintError("--server needs --account");
        return 2;
    }
    // With this check passed, a server run has an empty profileDir and therefore takes the
    // in-memory session below, whose store is then replaced by the remote one.
    if (!server.empty() && !profileDir.empty()) {
        PrintError("--profile and --server cannot be used together");
        return 2;
    }
    // Locals are destroyed in reverse order of declaration: the session goes first, while the
    // store it was given still exists. Moving session above these two would break that.
    std::unique_ptr<RemoteAccount> remote;           // outlives the session's scene
    std::unique_ptr<MemoryCloudStore> freshProfile;  // as well
    std::unique_ptr<GameSession> session;
    if (profileDir.empty()) {
        session = GameSession::OpenInMemory();
    } else {
        std::string error;
        session = GameSession::OpenLocal(config, &error);
        if (!session) {
            PrintError(error);
            return 1;
        }
    }
    if (!server.empty()) {
        Scene& scene = session->scene();
        remote = std::make_unique<RemoteAccount>(
            DataDir::Get(), server, account,
            [&scene](std::function<void()> task) { scene.Post(std::move(task)); });
        remote->client().SetCaFile(caFile);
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
        // Set only after the direct polling above is done. From here a wake posts a Poll to the
        // scene, so replies are handled when the scene runs its posted tasks.
        r->client().SetWake([&scene, r] { scene.Post([r] { r->client().Poll(); }); });
        // The store has to be in place before Load, which would otherwise start on the session's
        // own store.
        session->UseStore(remote->store());
        session->Load(nullptr, nullptr, nullptr, &remote->games());
    } else {
        if (profileDir.empty()) {
            // A fresh profile that nothing else sees and that ends with the run: kept in a
            // table of this process, with none of a database's work at every write.
            Scene& scene = session->scene();
            freshProfile = std::make_unique<MemoryCloudStore>(
                [&scene](std::function<void()> task) { scene.Post(std::move(task)); });
            session->UseStore(*freshProfile);
        }
        session->Load();
    }
    // On failure the most specific cause is reported first: a busy store, then a damaged one, then
    // a lost write, then the general message. Without --profile the first three are not looked up,
    // so only the general message can appear.
    if (!session->driver().RunUntil(GameSession::AtMainMenu, kStartLimit)) {
        CloudStoreDamage damage;
        if (!profileDir.empty())
            damage = session->profileStore().Damage();
        if (damage.busy) {
            PrintError("another copy of the game has the profile open; close it, then try again");
        } else if (damage.damaged) {
            PrintError("the profile store cannot be read" +
                       (damage.keptAs.empty() ? std::string(" (left in place)")
                                              : "; kept as " + damage.keptAs) +
                       "; start the game to begin a fresh profile");
        } else if (std::string lost = profileDir.empty() ? "" : LostWrite(*session);
                   !lost.empty()) {
            PrintError("the profile did not load: the stores cannot be written: " + lost);
        } else {
            PrintError("the profile did not load");
        }
        return 1;
    }
    if (speed)
        CloudService::m_instance->SetGameSpeed(*speed);
    // Runs even when --bot-level is absent, since botLevel starts as the default level's name. A
    // --speed that is absent, by contrast, leaves the profile's speed alone.
    StoreBotLevel(ParseBotLevel(botLevel).value_or(kDefaultBotLevel));
    // Checked before the first match, so that a store that cannot keep these settings ends the run
    // before anything is played.
    if (std::string lost = profileDir.empty() ? "" : LostWrite(*session); !lost.empty()) {
        PrintError("the profile cannot be written: " + lost);
        return 1;
    }

    const auto wallStart = std::chrono::steady_clock::now();
    long long totalHands = 0;
    double totalSeconds = 0;
    int played = 0;
    for (int m = 1; m <= matches; ++m) {
        // Too few coins is a normal end, not an error. If the balance is 1400 when match 3 is due,
        // the output is two match lines, this outcome line and a summary with "matches" of 2, and
        // the status is 0.
        if (CloudService::m_coin < 1500) {
            nlohmann::ordered_json out;
            out["match"] = m;
            out["outcome"] = "not-enough-coins";
            out["coins"] = static_cast<long long>(CloudService::m_coin);
            std::printf("%s\n", out.dump().c_str());
            break;
        }
        std::string error;
        // An empty optional means the match failed. Only the table variant can fill error; for the
        // model the fallback text below is used. Either way the run ends without a summary line.
        std::optional<SimMatch> match =
            onTable ? PlaySceneMatch(*session, &error) : PlayModelMatch(*session);
        if (!match) {
            PrintError("match " + std::to_string(m) + ": " +
                       (error.empty() ? std::string("the model refused a step") : error));
            return 1;
        }
        // Comes before the report line, so with --profile a match is printed only if no lost write
        // has been recorded.
        if (std::string lost = profileDir.empty() ? "" : LostWrite(*session); !lost.empty()) {
            PrintError("match " + std::to_string(m) + ": a write was not kept: " + lost);
            return 1;
        }
        std::printf("%s\n", MatchReportLine(m, *match).c_str());
        totalHands += static_cast<long long>(match->handPoints.size());
        totalSeconds += match->gameSeconds;
        ++played;
    }
    if (remote) {
        // Every change reaches the server before the run ends.
        remote->client().SetWake(nullptr);
        // The wake is cleared first, so PollUntil alone drives the client here. Each check calls
        // Tick before it counts the pending changes. Reaching the limit of 120 prints a message,
        // but the summary still follows and the status stays 0.
        auto sent = [&] {
            remote->Tick();
            return remote->store().pending() == 0;
        };
        if (!PollUntil(remote->client(), sent, 120))
            PrintError("some profile changes are still waiting for the server");
    }
    // Taken after the wait for the server, so that wait lowers matches_per_second in a server run.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json summary;
    summary["matches"] = played;
    // The cast avoids integer division: 17 hands in 2 matches give 8.5, not 8. With no match
    // played the means are 0.0 instead of a division by zero.
    summary["mean_hands"] = played ? static_cast<double>(totalHands) / played : 0.0;
    summary["mean_game_seconds"] = played ? totalSeconds / played : 0.0;
    summary["matches_per_second"] = wall > 0 ? played / wall : 0.0;
    // The variable only has to exist; its value is not read.
    if (std::getenv("FS_FRAMES"))
        summary["frames"] = session->scene().time().frameCount;
    nlohmann::ordered_json line;
    line["summary"] = summary;
    std::printf("%s\n", line.dump().c_str());
    return 0;
}

}  // namespace fs
