// A `foursets play-online` device of a server-run room killed mid-hand and started again with
// `--rejoin`: within the server's grace it takes its seat back and the match ends alike on
// every device, its seat played by the server's bot until the next deal; after the grace it is
// refused. A device whose connection is cut while the hands go on reconnects by itself and
// ends the match as the others do. `--join` finds a room by the name players see.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/ChildServer.h"
#include "net/TapProxy.h"

extern char** environ;

namespace fs {
namespace {

// What a child writes to one of its pipes, line by line, read by a thread of its own so the
// child never waits on a full pipe.
class Lines {
  public:
    explicit Lines(int fd) : m_fd(fd), m_reader([this] { Read(); }) {}
    ~Lines() {
        m_reader.join();
        ::close(m_fd);
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    // Waits for a line holding `text` after the last one found; false when the pipe ends
    // first (the child is gone) or nothing comes for `seconds`.
    bool WaitFor(const std::string& text, double seconds = 240) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (; m_next < m_lines.size(); ++m_next) {
                if (m_lines[m_next].find(text) != std::string::npos) {
                    ++m_next;
                    m_found = true;
                    return true;
                }
            }
            return m_ended;
        }) && std::exchange(m_found, false);
    }
    // Every line so far.
    std::string SoFar() {
        std::lock_guard lock(m_mutex);
        std::string out;
        for (const std::string& line : m_lines)
            out += line + "\n";
        return out;
    }
    // Every line, once the pipe has ended.
    std::string All() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ended; });
        lock.unlock();
        return SoFar();
    }

  private:
    void Read() {
        std::string partial;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buf, sizeof buf)) > 0) {
            partial.append(buf, static_cast<size_t>(n));
            std::lock_guard lock(m_mutex);
            for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
                m_lines.push_back(partial.substr(0, nl));
                partial.erase(0, nl + 1);
            }
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    bool m_ended = false;
    bool m_found = false;
    std::thread m_reader;
};

// One `foursets play-online` process: its stdout (the match line) and, with `--log`, its log
// on stderr.
class Device {
  public:
    Device(const std::string& alias, std::vector<std::string> args, bool log) {
        std::vector<std::string> all{"env", "FOURSETS_ALIAS=" + alias, FOURSETS_GAME_PATH,
                                     "play-online"};
        all.insert(all.end(), args.begin(), args.end());
        if (log)
            all.push_back("--log");
        int out[2], err[2];
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawnp(&m_pid, "env", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out.emplace(out[0]);
        m_err.emplace(err[0]);
    }
    ~Device() {
        if (!m_status) {
            Kill();
            Wait();
        }
    }
    Lines& out() { return *m_out; }
    Lines& err() { return *m_err; }
    void Kill() { ::kill(m_pid, SIGKILL); }
    // The exit status (-1 when ended by a signal).
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *m_status;
    }
    nlohmann::json MatchLine() {
        std::string all = out().All();
        nlohmann::json line = nlohmann::json::parse(all, nullptr, false);
        EXPECT_FALSE(line.is_discarded()) << all << err().All();
        return line;
    }

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::optional<Lines> m_out, m_err;
};

std::filesystem::path DataDir(const std::string& test, int i) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("foursets-rejoin-" + std::to_string(::getpid())) / test /
                                      ("p" + std::to_string(i));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> Args(const testing::ChildServer& server, const std::filesystem::path& data,
                              std::vector<std::string> room) {
    std::vector<std::string> args{"--server", server.url(), "--server-run", "--time-scale",
                                  "25",       "--data-dir", data.string()};
    args.insert(args.end(), room.begin(), room.end());
    return args;
}

int RunVerify(const std::string& record, std::string* said = nullptr) {
    const std::string cmd =
        "'" + std::string(FOURSETS_GAME_PATH) + "' verify '" + record + "' 2>&1";
    FILE* out = ::popen(cmd.c_str(), "r");
    if (!out)
        return -1;
    std::string text;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        text.append(buf, n);
    const int status = ::pclose(out);
    if (said)
        *said = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each player's match total as a device's match line gives it (the sum of its hands: a
// finished table shows its own seat's experience as its total), by name.
std::map<std::string, long long> Totals(const nlohmann::json& line) {
    std::map<std::string, long long> out;
    for (const auto& seat : line["seats"]) {
        long long points = 0;
        for (int hand : seat["hands"].get<std::vector<int>>())
            points += hand;
        out[seat["name"].get<std::string>()] = points;
    }
    return out;
}

TEST(PlayOnlineRejoin, KilledMidHandAndStartedAgainItTakesItsSeatBackAndAllAgree) {
    testing::ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start(
        {"--server-run", "--match-time-scale", "25", "--rejoin-seconds", "600"}, error))
        << error;
    std::vector<std::filesystem::path> data;
    std::vector<std::unique_ptr<Device>> devices;
    for (int i = 0; i < 4; ++i) {
        data.push_back(DataDir("within", i));
        std::vector<std::string> room = i == 0 ? std::vector<std::string>{"--create", "rj"}
                                               : std::vector<std::string>{"--join", "rj"};
        devices.push_back(std::make_unique<Device>("Player" + std::to_string(i),
                                                   Args(server, data.back(), room), i == 3));
    }
    // Killed in the second hand, once a set of it was played: the first hand is in its record.
    Device& killed = *devices[3];
    ASSERT_TRUE(killed.err().WaitFor("NetManager RPCDealCommit 2")) << killed.err().SoFar();
    ASSERT_TRUE(killed.err().WaitFor("NetManager RPCPlayCard "));
    killed.Kill();
    EXPECT_EQ(killed.Wait(), -1);
    devices[3] = std::make_unique<Device>("Player3", Args(server, data[3], {"--rejoin"}), true);

    std::map<std::string, long long> totals;
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        ASSERT_EQ(devices[i]->Wait(), 0) << devices[i]->err().All();
        nlohmann::json line = devices[i]->MatchLine();
        EXPECT_EQ(line["deal_failures"], 0);
        EXPECT_EQ(RunVerify(line["record"].get<std::string>()), 0) << line["record"];
        if (i == 3)
            EXPECT_GE(line["rejoins"].get<int>(), 1);
        // The same points for every player on every device, the restarted one's too (the sum
        // of its hands: a finished table shows its own seat's experience as its total).
        for (const auto& seat : line["seats"]) {
            long long points = 0;
            for (int hand : seat["hands"].get<std::vector<int>>())
                points += hand;
            auto [it, fresh] = totals.emplace(seat["name"].get<std::string>(), points);
            if (!fresh)
                EXPECT_EQ(it->second, points) << seat["name"];
        }
        EXPECT_FALSE(std::filesystem::exists(data[i] / "seat-credential"));
    }
    EXPECT_EQ(totals.size(), 4u);

    // While it sat out, its table showed every seat's total of the hands closed before.
    const std::string restarted = devices[3]->err().All();
    std::smatch takenUp, shown;
    ASSERT_TRUE(
        std::regex_search(restarted, takenUp, std::regex(R"(match taken up at hand (\d+))")))
        << restarted;
    ASSERT_TRUE(std::regex_search(restarted, shown,
                                  std::regex(R"(NetManager sitting out, the table shows (.*))")));
    const size_t closed = std::stoul(takenUp[1]) - 1;
    std::map<std::string, long long> before;
    const nlohmann::json first = devices[0]->MatchLine();
    for (const auto& seat : first["seats"]) {
        const auto hands = seat["hands"].get<std::vector<int>>();
        ASSERT_GE(hands.size(), closed);
        long long sum = 0;
        for (size_t h = 0; h < closed; ++h)
            sum += hands[h];
        before[seat["name"].get<std::string>()] = sum;
    }
    std::map<std::string, long long> onTable;
    const std::string list = shown[1];
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find("; ", at), list.size());
        const std::string item = list.substr(at, end - at);
        const size_t colon = item.rfind(':');
        ASSERT_NE(colon, std::string::npos) << item;
        onTable[item.substr(0, colon)] = std::stoll(item.substr(colon + 1));
        at = end + 2;
    }
    EXPECT_EQ(onTable, before) << shown[0];

    // Started again, the device sits the hand out; the server's bot plays its seat to the
    // hand's end at the bot's pace, never waiting out a person's time for it.
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitExit(60), 0);
    const std::string said = server.RestOfOutput();
    const std::regex backLine(R"(server-run seat taken back: room rj hand (\d+) actor (\d+) (.*))");
    std::smatch back;
    ASSERT_TRUE(std::regex_search(said, back, backLine)) << said;
    EXPECT_EQ(back[3], "sitting out");
    const std::string timedOut =
        "server-run turn time out: room rj hand " + back[1].str() + " actor " + back[2].str();
    EXPECT_EQ(said.find(timedOut + "\n", static_cast<size_t>(back.position(0))), std::string::npos)
        << said;
    std::filesystem::remove_all(data[0].parent_path().parent_path());
}

// A device's connection cut (its process goes on and reconnects by itself) while the server
// ends a hand and deals on: the device is behind, takes the table up from the server's state
// and ends the match as the others do. Cut right after a reveal it keeps every deal checked;
// cut mid-hand until the match is over it misses reveals, says so, and still ends alike.
TEST(PlayOnlineRejoin, CutOffOverAHandEndItCatchesUpAndAllAgree) {
    struct Case {
        const char* name;
        bool untilOver;  // cut mid-hand 2, back once the others have finished; else cut
                         // after the first reveal, back once hand 2 is dealt
    };
    for (const Case& c : {Case{"after a reveal, over a deal", false},
                          Case{"mid-hand, over several hands and the match end", true}}) {
        SCOPED_TRACE(c.name);
        testing::ChildServer server;
        std::string error;
        ASSERT_TRUE(server.Start(
            {"--server-run", "--match-time-scale", "25", "--rejoin-seconds", "600"}, error))
            << error;
        testing::TapProxy cut;
        ASSERT_TRUE(cut.Start(server.port(), error)) << error;
        const std::string test = c.untilOver ? "cut-over" : "cut-deal";
        std::vector<std::filesystem::path> data;
        std::vector<std::unique_ptr<Device>> devices;
        for (int i = 0; i < 4; ++i) {
            data.push_back(DataDir(test, i));
            std::vector<std::string> room = i == 0 ? std::vector<std::string>{"--create", "cut"}
                                                   : std::vector<std::string>{"--join", "cut"};
            std::vector<std::string> args = Args(server, data.back(), room);
            if (i == 3)
                args[1] = cut.url();  // --server: through the proxy
            devices.push_back(
                std::make_unique<Device>("Player" + std::to_string(i), args, i == 0 || i == 3));
        }
        Device& away = *devices[3];
        if (c.untilOver) {
            ASSERT_TRUE(away.err().WaitFor("NetManager RPCDealCommit 2")) << away.err().SoFar();
            cut.CutWhenServerSends("RPCPlayCard");
            ASSERT_TRUE(away.err().WaitFor("NetManager reconnecting")) << away.err().SoFar();
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(devices[i]->Wait(), 0) << devices[i]->err().All();
        } else {
            cut.CutWhenServerSends("RPCDealReveal");
            ASSERT_TRUE(away.err().WaitFor("NetManager reconnecting")) << away.err().SoFar();
            ASSERT_TRUE(away.err().SoFar().find("NetManager deal verified, hand 1") !=
                        std::string::npos);
            ASSERT_TRUE(devices[0]->err().WaitFor("NetManager RPCDealCommit 2"));
        }
        cut.Restore();
        ASSERT_TRUE(away.err().WaitFor("NetManager seat taken back")) << away.err().SoFar();

        std::optional<std::map<std::string, long long>> agreed;
        for (size_t i = 0; i < devices.size(); ++i) {
            SCOPED_TRACE("device " + std::to_string(i));
            ASSERT_EQ(devices[i]->Wait(), 0) << devices[i]->err().All();
            nlohmann::json line = devices[i]->MatchLine();
            EXPECT_EQ(line["deal_failures"], 0);
            const std::map<std::string, long long> totals = Totals(line);
            EXPECT_EQ(totals.size(), 4u);
            if (agreed)
                EXPECT_EQ(totals, *agreed);
            agreed = totals;
            std::string said;
            const int verified = RunVerify(line["record"].get<std::string>(), &said);
            if (i < 3 || !c.untilOver) {
                EXPECT_EQ(verified, 0) << said;
                EXPECT_FALSE(line.contains("missed_reveals")) << line;
            } else {
                // The reveal of the hand it was cut in never reached it.
                ASSERT_TRUE(line.contains("missed_reveals")) << line;
                const int missed = line["missed_reveals"][0].get<int>();
                EXPECT_EQ(verified, 1) << said;
                EXPECT_NE(
                    said.find("hand " + std::to_string(missed) + ": the deal was never revealed"),
                    std::string::npos)
                    << said;
            }
            EXPECT_FALSE(std::filesystem::exists(data[i] / "seat-credential"));
        }
        const std::string log = away.err().All();
        EXPECT_NE(log.find(c.untilOver ? "NetManager the match ended while away"
                                       : "NetManager back after the hand changed"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("match step refused"), std::string::npos) << log;
        // Back in play, the seat makes its own calls while it waits for the next deal: the
        // server never waits out its time.
        server.Signal(SIGINT);
        EXPECT_EQ(server.WaitExit(60), 0);
        const std::string said = server.RestOfOutput();
        const std::regex backLine(
            R"(server-run seat taken back: room cut hand (\d+) actor (\d+) playing)");
        std::smatch back;
        ASSERT_TRUE(std::regex_search(said, back, backLine)) << said;
        EXPECT_EQ(said.find("server-run turn time out: room cut hand " + back[1].str() + " actor " +
                                back[2].str() + "\n",
                            static_cast<size_t>(back.position(0))),
                  std::string::npos)
            << said;
        cut.Stop();
        std::filesystem::remove_all(data[0].parent_path().parent_path());
    }
}

// Rooms named as the window names them (a "#digits#" suffix players never see): `--join` by
// the shown name finds the one room that shows it; two that show it with free seats are
// listed, nothing joined; a full name still joins.
TEST(PlayOnlineJoin, ARoomIsJoinedByTheNamePlayersSee) {
    testing::ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--server-run", "--match-time-scale", "25"}, error)) << error;
    std::vector<std::unique_ptr<Device>> hosts;
    std::vector<std::filesystem::path> data;
    int n = 0;
    auto device = [&](const std::vector<std::string>& room, bool log) {
        data.push_back(DataDir("join", n));
        return std::make_unique<Device>("Player" + std::to_string(n++),
                                        Args(server, data.back(), room), log);
    };
    for (const char* name : {"friends#0123456#", "twin#1111111#", "twin#2222222#"}) {
        hosts.push_back(device({"--create", name, "--fill-at", "2"}, true));
        ASSERT_TRUE(hosts.back()->err().WaitFor(std::string("RoomProperties ") + name))
            << hosts.back()->err().SoFar();
    }
    std::unique_ptr<Device> both = device({"--join", "twin"}, false);
    EXPECT_EQ(both->Wait(), 1);
    EXPECT_EQ(both->err().All(),
              "error: 2 rooms are named \"twin\": twin#1111111# (1 of 4), twin#2222222# (1 of "
              "4); give the full name of one.\n");
    std::vector<std::unique_ptr<Device>> joiners;
    for (const char* name : {"friends", "twin#1111111#", "twin#2222222#"})
        joiners.push_back(device({"--join", name}, false));
    for (size_t i = 0; i < joiners.size(); ++i) {
        ASSERT_EQ(joiners[i]->Wait(), 0) << joiners[i]->err().All();
        EXPECT_EQ(joiners[i]->MatchLine()["room"], hosts[i]->MatchLine()["room"]);
        EXPECT_EQ(hosts[i]->Wait(), 0);
    }
    std::filesystem::remove_all(data[0].parent_path().parent_path());
}

TEST(PlayOnlineRejoin, AfterTheGraceTheSeatIsNotGivenBack) {
    testing::ChildServer server;
    std::string error;
    ASSERT_TRUE(
        server.Start({"--server-run", "--match-time-scale", "25", "--rejoin-seconds", "1"}, error))
        << error;
    const std::filesystem::path hostData = DataDir("after", 0), data = DataDir("after", 1);
    // The host and one more person; the host fills the other two seats with bots.
    Device host("Player0", Args(server, hostData, {"--create", "late", "--fill-at", "2"}), true);
    auto gone = std::make_unique<Device>("Player1", Args(server, data, {"--join", "late"}), true);
    ASSERT_TRUE(gone->err().WaitFor("NetManager RPCPlayCard ")) << gone->err().SoFar();
    gone->Kill();
    gone->Wait();
    ASSERT_TRUE(host.err().WaitFor("NetManager seat given up by "));

    Device again("Player1", Args(server, data, {"--rejoin"}), false);
    EXPECT_EQ(again.Wait(), 1);
    const std::string said = again.err().All();
    EXPECT_EQ(again.out().All(), "");
    EXPECT_EQ(said.rfind("error: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    host.Kill();
    std::filesystem::remove_all(hostData.parent_path().parent_path());
}

}  // namespace
}  // namespace fs
