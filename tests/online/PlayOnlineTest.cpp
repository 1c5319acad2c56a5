// Four `foursets play-online` processes play one match through a real foursets-server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/ChildServer.h"

namespace fs {
namespace {

// One play-online process: its output pipe, all it printed, and the raw wait status from pclose,
// which stays -1 until the process has been waited for.
struct Child {
    FILE* pipe = nullptr;
    std::string out;
    int status = -1;
};

// Starts all four processes before reading any of them, as the match needs every player, then
// compares the lines they print. Nothing is read from their data directories.
TEST(PlayOnline, FourProcessesPlayOneMatchThroughTheServerAndAgree) {
    testing::ChildServer server;
    std::string error;
    // Started without --server-run, so one of the devices has to be the master; the count at the
    // end depends on this.
    ASSERT_TRUE(server.Start({}, error)) << error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("foursets-play-online-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::vector<Child> runs(4);
    for (int i = 0; i < 4; ++i) {
        const std::string data = (dir / ("p" + std::to_string(i))).string();
        std::filesystem::create_directories(data);
        // The alias is an environment variable set for this one command. The names Player0 to
        // Player3 are how the results are matched up later.
        std::string cmd = "FOURSETS_ALIAS=Player" + std::to_string(i) + " '" +
                          std::string(FOURSETS_GAME_PATH) + "' play-online --server " +
                          server.url() + " --time-scale 50 --data-dir '" + data + "' " +
                          // The host's fee; a joiner agrees to it, or takes the listed one.
                          (i == 0   ? "--create table1 --fee 3000"
                           : i == 1 ? "--join table1 --fee 3000"
                                    : "--join table1");
        runs[static_cast<size_t>(i)].pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(runs[static_cast<size_t>(i)].pipe, nullptr);
    }
    // Reading one process to its end does not hold up the others, which run on with their own
    // pipes.
    for (Child& r : runs) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, r.pipe))
            r.out += buf;
        r.status = ::pclose(r.pipe);
    }
    std::filesystem::remove_all(dir);

    // Every process printed its match line; the hand scores of each player agree everywhere.
    std::map<std::string, std::vector<int>> handsByName;
    int masters = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].status, 0) << runs[i].out;
        nlohmann::json line = nlohmann::json::parse(runs[i].out, nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << runs[i].out;
        EXPECT_EQ(line["room"], "table1");
        EXPECT_EQ(line["fee"], 3000);
        // Each process lists its own player first, so the seats stand in a different order in
        // every line and are compared by name below.
        EXPECT_EQ(line["seats"][0]["name"], "Player" + std::to_string(i));
        // Adds 1 for a true and 0 for a false, so a sum of 1 means exactly one master.
        masters += line["master"].get<bool>();
        // The fee is taken once and the pay added: 10000 coins before and a pay of 4500 must leave
        // 11500. It holds for the two joiners that named no fee as well.
        EXPECT_EQ(line["coins_after"].get<long long>(),
                  line["coins_before"].get<long long>() - 3000 + line["pay"].get<long long>());
        for (const auto& seat : line["seats"]) {
            auto hands = seat["hands"].get<std::vector<int>>();
            auto [it, fresh] = handsByName.emplace(seat["name"].get<std::string>(), hands);
            if (!fresh)
                EXPECT_EQ(it->second, hands) << seat["name"];
        }
    }
    EXPECT_EQ(masters, 1);
    EXPECT_EQ(handsByName.size(), 4u);
}

// Needs no server: the option has to be refused with exit code 2, while a server that cannot be
// reached gives 1 in the next test. So a 2 shows that the refusal came before any failed
// connection.
TEST(PlayOnline, ATimeScaleAboveTheServersPaceIsRefused) {
    const std::string cmd = "'" + std::string(FOURSETS_GAME_PATH) +
                            "' play-online --server ws://127.0.0.1:1 --random --time-scale 200 "
                            "2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code, so the code has to be taken out of it with
    // WEXITSTATUS.
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find("--time-scale"), std::string::npos) << out;
}

TEST(PlayOnline, AServerThatCannotBeReachedIsOneErrorLineAndExitOne) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("foursets-play-offline-" + std::to_string(::getpid()));
    // Port 1 of the loopback: nothing listens there.
    const std::string cmd = "'" + std::string(FOURSETS_GAME_PATH) +
                            "' play-online --server ws://127.0.0.1:1 --random --data-dir '" +
                            dir.string() + "' 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Compared whole, with stderr merged into stdout by 2>&1, so a second line or any log output
    // would fail the test.
    EXPECT_EQ(out, "error: The game server cannot be reached.\n");
}

}  // namespace
}  // namespace fs
