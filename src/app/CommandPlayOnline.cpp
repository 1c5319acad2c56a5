/*
 * Plays one seat of one online match without a window and prints a JSON line about it. The parsed
 * options become a `Request`, whose entry mode decides how a room is asked for once the session
 * has loaded, connected and reached the main menu. From then on `RealTimeLoop` drives the scene,
 * and its per-frame condition watches for the end of the match, fills seats with bots and lets the
 * `AutoPlayer` press. `NetManager`'s static members and the scene's reload count carry the
 * connection's state between these stages. Bad arguments exit with 2, a failed connection, room or
 * match with 1.
 */
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "app/AutoPlayer.h"
#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/GameSession.h"
#include "app/MatchReport.h"
#include "app/OnlineSettings.h"
#include "cards/CardManager.h"
#include "online/NetManager.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/net/WebSocketTransport.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {
using Clock = std::chrono::steady_clock;

// Real seconds the client waits for the connection and for a room before it gives up.
constexpr double kConnectLimit = 20;
// Serves twice: as the limit of each single wait for an answer, and as the span in which a joiner
// may ask again. A last request made just before 20 s can therefore stretch the whole wait to
// nearly 40 s.
constexpr double kJoinLimit = 20;

// What the command line asks for. Past the checks in `RunPlayOnline`, exactly one of `random`,
// `create`, `join` and `rejoin` is in use; an empty name counts as not given.
struct Request {
    bool random = false;
    std::string create;
    std::string join;
    std::string password;
    std::optional<int> fee;  // --create: the room's; --join: the one agreed to (else the listed)
    // 4 means no bots are asked for. With 2, they are asked for once two people are in; a
    // server-run room's player count is first lowered by one, so there a count of 3 is what meets
    // 2.
    int fillAt = 4;
    bool rejoin = false;     // take back the seat kept in the data directory
    bool masterRun = false;  // a room created is run by this device, not by the server
    bool idle = false;       // presses nothing: the turn timers ready and play the seat
};

// Runs frames in real time (the scene scales game time) until `done` or `limit` real seconds.
class RealTimeLoop {
  public:
    // The clock starts here, not in `RunUntil`, so the first frame also covers the time spent
    // between construction and the first run.
    explicit RealTimeLoop(Scene& scene) : m_scene(scene), m_last(Clock::now()) {}
    // `done` is asked before each frame and before the limit is looked at: a condition that
    // already holds returns true without a frame, and one met by the last frame still counts after
    // the limit has passed. It runs once per frame, so callers may also do per-frame work in it.
    bool RunUntil(const std::function<bool()>& done, double limit) {
        const auto end = Clock::now() + std::chrono::duration<double>(limit);
        while (!done()) {
            if (Clock::now() > end)
                return false;
            // Keeps the loop from taking a whole core. A longer sleep loses no time, since the
            // step below is measured rather than assumed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto now = Clock::now();
            m_scene.Frame(std::chrono::duration<double>(now - m_last).count());
            m_last = now;
        }
        return true;
    }

  private:
    Scene& m_scene;
    // When the last frame was stepped; kept across `RunUntil` calls, so time spent between two
    // runs goes into the next frame.
    Clock::time_point m_last;
};
}  // namespace

// `foursets play-online --server URL (--random | --create NAME ... | --join NAME ...)`: one
// seat of an online match, headless and in real time, with automatic arrangement and play.
int RunPlayOnline(int argc, char** argv) {
    CLI::App app("Play one online match headless, in real time, through a foursets-server",
                 "foursets play-online");
    CommonOptions common;
    common.AddTo(app);
    std::string server = DefaultServerUrl();
    Request request;
    std::optional<int> fillAt;
    double timeScale = 1;
    std::string caFile;
    app.add_option("--server", server,
                   "The room server, ws://HOST:PORT or wss://HOST:PORT (or FOURSETS_SERVER)")
        ->capture_default_str();
    AddCaOption(app, caFile);
    auto* random = app.add_flag("--random", request.random, "Random match (fee 1500)");
    auto* create = app.add_option("--create", request.create, "Create the custom room NAME");
    auto* join = app.add_option(
        "--join", request.join,
        "Join the custom room NAME: its full name, or the name players see (without its "
        "#digits# suffix) when one room shows it, or when only one of the rooms that show it "
        "has a free seat");
    auto* rejoin = app.add_flag("--rejoin", request.rejoin,
                                "Take back the seat of an unfinished server-run match kept in "
                                "the data directory, and play that match to its end");
    // These exclusions reject two ways into a room at once; giving none of them passes the parser
    // and is caught by hand below.
    random->excludes(create)->excludes(join);
    create->excludes(join);
    rejoin->excludes(random)->excludes(create)->excludes(join);
    bool serverRun = false;  // the default, accepted for scripts that name it
    auto* serverRunFlag =
        app.add_flag("--server-run", serverRun,
                     "A room created is server-run (the server deals, referees and plays the "
                     "bots) where the server offers it: the default");
    app.add_flag("--master-run", request.masterRun,
                 "A room created is master-run (this device deals and runs the match) even "
                 "where the server offers server-run rooms")
        ->excludes(serverRunFlag);
    app.add_flag("--idle", request.idle,
                 "Press nothing: the seat is readied and played by the turn timers (the room's "
                 "or this device's), as for a player who leaves the table alone");
    app.add_option("--password", request.password, "The custom room's password");
    auto* fee = app.add_option("--fee", request.fee,
                               "The entrance fee: of the room (--create, default 1500), or the "
                               "one agreed to (--join, default the room's listed fee)")
                    ->check(CLI::Range(0, 1000000000));
    auto* fill = app.add_option("--fill-at", fillAt,
                                "Host: fill the empty seats with bots once N people are in")
                     ->check(CLI::Range(1, 4));
    // A random match has its own fee, and only the creator of a room may fill it.
    fee->excludes(random);
    fill->needs(create);
    // Above 50 the master's calls pass the server's message rate and it is cut off.
    app.add_option("--time-scale", timeScale, "Game time per real second")
        ->check(CLI::Range(0.01, 50.0))
        ->capture_default_str();
    LocalServicesConfig config;
    std::string envError;
    // Applied before parsing, so that options override the environment. An error is held back
    // until after parsing, so the help text still prints with a bad environment.
    const bool envOk = config.ApplyEnvironment(&envError);
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    if (!envOk) {
        PrintError(envError);
        return 2;
    }
    if (!request.random && request.create.empty() && request.join.empty() && !request.rejoin) {
        PrintError("one of --random, --create NAME, --join NAME or --rejoin is required");
        return 2;
    }
    if (!ParseWebSocketUrl(server)) {
        PrintError("--server: not a ws://HOST:PORT or wss://HOST:PORT address: " + server);
        return 2;
    }
    request.fillAt = fillAt.value_or(4);
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);
    logs.ToDataDir();  // the seat plays on the profile of the data directory, as the game does
    Random::ReseedDefaultFromSystem();

    // Locals are destroyed in reverse order, so this declaration has to stay above the session's.
    std::unique_ptr<ProtocolClient> client = MakeWebSocketMultiplayer();  // outlives the scene
    std::string error;
    std::unique_ptr<GameSession> session = GameSession::OpenLocal(config, &error);
    if (!session) {
        PrintError(error);
        return 1;
    }
    session->UseMultiplayer(client.get(), OnlineSettings(server, caFile));
    session->Load();
    Scene& scene = session->scene();
    scene.SetTimeScale(static_cast<float>(timeScale));
    RealTimeLoop loop(scene);
    // The baseline for the rest of the run: a different count later means the scene was loaded
    // anew, which is taken as the match having ended early.
    const int reloads = scene.reloadCount();
    auto fail = [&](const std::string& message) {
        PrintError(message);
        return 1;
    };
    // A reported failure ends the wait at once instead of after the full limit. The instance is
    // tested because frames may run before there is one.
    auto connectFailed = [] {
        return NetManager::m_instance && !NetManager::m_instance->LastFailure().empty();
    };
    if (!loop.RunUntil(
            [&] {
                return (GameSession::AtMainMenu() && NetManager::m_isConnected) || connectFailed();
            },
            kConnectLimit) ||
        connectFailed()) {
        const std::string why = NetManager::m_instance ? NetManager::m_instance->LastFailure() : "";
        return fail(why.empty() ? "cannot connect to " + server : why);
    }
    // From here on, text in this field means the match broke off, so anything left from connecting
    // must go first.
    NetManager::m_endMessage.clear();
    SimMatch record;
    // Taken before a room is asked for, so that the report can set the profile after the match
    // against it.
    RecordProfileBefore(record);
    NetManager& net = *NetManager::m_instance;
    // Has to be set before `ask` creates a room.
    NetManager::m_serverRunRooms = !request.masterRun;
    if (request.rejoin && !net.SavedSeat())
        return fail("no seat of an unfinished match on " + server +
                    " is kept in the data directory");
    // Called again for each retry of a join. A created room without `--fee` gets the random
    // match's fee as text, while a join passes the optional on as it is, so that "no fee given"
    // stays distinct from a fee of 0.
    auto ask = [&] {
        if (request.rejoin) {
            net.RejoinSavedSeat();
        } else if (request.random) {
            net.StartMultiplayer();
        } else if (!request.create.empty()) {
            net.CreateCustomRoom(request.create, request.password,
                                 std::to_string(request.fee.value_or(NetManager::kRandomMatchFee)),
                                 "CUSTOM");
        } else {
            net.JoinListedRoom(request.join, request.password, request.fee);
        }
    };
    ask();
    // A joiner that comes before the host's room exists looks again for a while.
    const auto joinEnd = Clock::now() + std::chrono::duration<double>(kJoinLimit);
    bool entered = false;
    while (!entered) {
        // True means only that an answer came, either a room or a failure; the branch below tells
        // them apart.
        entered =
            loop.RunUntil([&] { return net.InRoom() || !net.LastFailure().empty(); }, kJoinLimit);
        if (entered && !net.InRoom()) {
            // Only a join is retried, and only on this exact text: if the wording changes where
            // the failure is set, joiners give up on the first miss.
            const bool retry = !request.join.empty() &&
                               net.LastFailure() == "There is no room with that name." &&
                               Clock::now() < joinEnd;
            if (!retry)
                return fail(net.LastFailure());
            entered = false;
            // A pause of 0.2 s in which frames still run, which a plain sleep would not allow.
            loop.RunUntil([] { return false; }, 0.2);
            ask();
        } else if (!entered) {
            return fail("no room was entered within " + std::to_string(int(kJoinLimit)) + " s");
        }
    }
    const std::string roomName = net.RoomName();
    // The role at entry, which is also what decides below whether this device fills the room and
    // reports `full_at`.
    const bool master = net.IsMaster();
    const int actor = client->LocalPlayer().actor;
    // In game time, so `gameSeconds` follows `--time-scale` and includes the wait in the room for
    // other players.
    const double t0 = scene.time().time;

    AutoPlayer player;
    bool filled = false;
    // Moments on the machine's monotonic clock, the same in every process: the room full (seen
    // by the master) and this device's first card dealt.
    auto seconds = [] {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    };
    std::optional<double> fullAt, firstDealAt;
    // The condition does the seat's work on each frame. The end checks come first, so nothing is
    // pressed once the finish is shown. The limit is one day of real time.
    const bool finished = loop.RunUntil(
        [&] {
            // An early end also returns true, so `finished` alone does not mean a completed match;
            // the same two signs are tested again after the loop.
            if (scene.reloadCount() != reloads || !NetManager::m_endMessage.empty())
                return true;  // the match ended early
            UIManager* ui = UIManager::m_instance;
            if (ui && ui->FinishShown())
                return true;
            NetManager* n = NetManager::m_instance;
            if (!fullAt && client->CurrentRoom() && client->CurrentRoom()->playerCount() == 4)
                fullAt = seconds();
            CardManager* cm = CardManager::m_instance;
            if (!firstDealAt && cm && cm->m_player->m_cardPosition->childCount() > 0)
                firstDealAt = seconds();
            // The host fills: the master device, or the creator of a server-run room.
            if ((master || (n && n->ServerRunRoom())) && !filled && !request.create.empty() && n &&
                n->InRoom() && !n->MatchStarted() && client->CurrentRoom() &&
                client->CurrentRoom()->playerCount() - (n->ServerRunRoom() ? 1 : 0) >=
                    request.fillAt) {
                // Set even when no bots are wanted, so the room is judged only once.
                filled = true;
                if (request.fillAt < 4)
                    ui->FillBotsButton();
            }
            if (!request.idle)
                player.Press();
            return false;
        },
        24 * 3600);
    if (!finished || scene.reloadCount() != reloads || !NetManager::m_endMessage.empty()) {
        const std::string why = NetManager::m_endMessage;
        return fail(why.empty() ? "the match ended before its finish" : why);
    }
    record.gameSeconds = scene.time().time - t0;
    // Read while the finish is still on the table, before the session is torn down.
    ReadFinishedTable(record, GameMode::Online);
    RecordProfileAfter(record);
    nlohmann::ordered_json out = MatchReport(1, record);
    out["room"] = roomName;
    out["actor"] = actor;
    out["master"] = master;
    out["calls_sent"] = NetManager::m_instance->sentCalls();
    const NetManager& after = *NetManager::m_instance;
    // These fields appear only when a deal record was started, so readers of the line must treat
    // them as optional.
    if (after.Deals().Started()) {
        out["match_id"] = after.Deals().MatchId();
        out["deal_failures"] = after.Deals().Failures().size();
        out["record"] = after.RecordFile();
        out["server_settles"] = after.ServerSettles();
        if (!after.MissedReveals().empty())
            out["missed_reveals"] = after.MissedReveals();
    }
    if (after.Rejoins() > 0) {
        // The count is given whenever a rejoin happened; a negative duration is left out.
        out["rejoins"] = after.Rejoins();
        if (after.LastRejoinSeconds() >= 0)
            out["rejoin_seconds"] = after.LastRejoinSeconds();
    }
    out["bytes_sent"] = NetManager::m_instance->sentBytes();
    if (master && fullAt)
        out["full_at"] = *fullAt;
    if (firstDealAt)
        out["first_deal_at"] = *firstDealAt;
    std::printf("%s\n", out.dump().c_str());
    // Standard output to a pipe is buffered, so this hands the line to its reader before the
    // session and the client are torn down.
    std::fflush(stdout);
    return 0;
}

}  // namespace fs
