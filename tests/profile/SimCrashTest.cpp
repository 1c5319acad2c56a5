// `foursets sim --profile DIR` killed with SIGKILL at named points and at random moments: the
// profile it leaves always adds up (every coin taken in fees or paid by settlements is in the
// journal, a fee is taken once per match, no settlement without its fee), and the next run goes
// on from it. On a full disk or a read-only store it stops, and prints nothing it did not store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/local/SqliteCloudStore.h"
#include "platform_local/TempDir.h"

namespace fs {
namespace {

struct Child {
    pid_t pid = -1;
};

// Starts `foursets sim --profile dir --matches matches --seed seed`, output to /dev/null, with
// FOURSETS_KILL_AT set to `killAt` when not empty.
Child StartSim(const std::string& dir, int matches, int seed, const std::string& killAt) {
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        std::string m = std::to_string(matches), s = std::to_string(seed);
        if (!killAt.empty())
            setenv("FOURSETS_KILL_AT", killAt.c_str(), 1);
        else
            unsetenv("FOURSETS_KILL_AT");
        setenv("FOURSETS_ALIAS", "Sim", 1);
        std::freopen("/dev/null", "w", stdout);
        execl(FOURSETS_BIN, FOURSETS_BIN, "sim", "--profile", dir.c_str(), "--matches", m.c_str(),
              "--seed", s.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return c;
}

// Runs `foursets sim --profile dir --matches matches --seed seed` with FOURSETS_STORE_FAULT set to
// `fault` (when not empty), its stdout and stderr kept in `out` and `err`; its exit status.
int RunSim(const std::string& dir, int matches, int seed, const std::string& fault,
           const std::string& out, const std::string& err) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string m = std::to_string(matches), s = std::to_string(seed);
        unsetenv("FOURSETS_KILL_AT");
        if (fault.empty())
            unsetenv("FOURSETS_STORE_FAULT");
        else
            setenv("FOURSETS_STORE_FAULT", fault.c_str(), 1);
        setenv("FOURSETS_ALIAS", "Sim", 1);
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        execl(FOURSETS_BIN, FOURSETS_BIN, "sim", "--profile", dir.c_str(), "--matches", m.c_str(),
              "--seed", s.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Waits for the child: its exit status, or 128 + the signal that ended it.
int Wait(const Child& c) {
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The stored profile's numbers by key (bools as 0 or 1).
std::map<std::string, double> Numbers(const std::string& dir) {
    std::vector<std::pair<std::string, SqliteCloudStore::Value>> values;
    std::string error;
    EXPECT_TRUE(SqliteCloudStore::ReadAll(SqliteCloudStore::PathFor(dir, "local"), &values, &error))
        << error;
    std::map<std::string, double> out;
    for (const auto& [k, v] : values) {
        if (const double* d = std::get_if<double>(&v))
            out[k] = *d;
        if (const bool* b = std::get_if<bool>(&v))
            out[k] = *b;
    }
    return out;
}

// The journal adds up: registration's 15000 coins, less the fees, plus the pays; no more
// matches settled (won or lost) than fees taken.
::testing::AssertionResult Consistent(const std::map<std::string, double>& p) {
    auto at = [&](const char* k) { return p.count(k) ? p.at(k) : 0.0; };
    if (!at("REGISTER")) {
        if (p.empty() || p.size() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "values stored without registration";
    }
    double expected = 15000 - at("FEESPAID") + at("PAIDOUT");
    if (at("COIN") != expected)
        return ::testing::AssertionFailure()
               << "COIN " << at("COIN") << " but the journal says " << expected;
    if (at("FEESPAID") != 1500 * at("MATCHFEE"))
        return ::testing::AssertionFailure() << "fees do not match the matches";
    if (at("MATCHSETTLED") > at("MATCHFEE") || at("WON") + at("LOST") > at("MATCHFEE"))
        return ::testing::AssertionFailure() << "a settlement without its fee";
    return ::testing::AssertionSuccess();
}

// What a killed run left while making a store: nothing of it may stay behind a later run.
std::vector<std::string> LeftWhileMaking(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".making-") != std::string::npos)
            left.push_back(e.path().string());
    return left;
}

TEST(SimCrash, AKillWhileMakingAStoreOrInsideTheFeeOrTheSettlementKeepsNeitherHalf) {
    struct Case {
        std::string killAt;
        double fees, settled;  // what the store holds after the kill
    };
    const Case cases[] = {
        {"store-made:4", 0, 0},  // making the profile store, the fourth of the first run
        {"fee:1", 0, 0},         // inside the first match's fee
        {"settlement:1", 1, 0},  // inside its settlement
        {"fee:3", 2, 2},         // inside a later fee
        {"settlement:2", 2, 1},  // inside a later settlement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killAt);
        test::TempDir dir;
        EXPECT_EQ(Wait(StartSim(dir.path(), 5, 7, c.killAt)), 128 + SIGKILL);
        std::map<std::string, double> p = Numbers(dir.path());
        EXPECT_TRUE(Consistent(p));
        EXPECT_EQ(p["MATCHFEE"], c.fees);
        EXPECT_EQ(p["WON"] + p["LOST"], c.settled);
        // The next run goes on from there.
        EXPECT_EQ(Wait(StartSim(dir.path(), 1, 8, "")), 0);
        std::map<std::string, double> after = Numbers(dir.path());
        EXPECT_TRUE(Consistent(after));
        EXPECT_EQ(after["MATCHFEE"], c.fees + 1);
        EXPECT_EQ(after["MATCHSETTLED"], c.fees + 1);
        EXPECT_EQ(after["WON"] + after["LOST"], c.settled + 1);
        EXPECT_EQ(LeftWhileMaking(dir.path()), std::vector<std::string>{});
    }
}

TEST(SimCrash, KillsAtRandomMomentsLeaveAConsistentProfile) {
    test::TempDir dir;
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delayMs(0, 900);
    double lastFees = 0;
    for (int run = 0; run < 12; ++run) {
        Child c = StartSim(dir.path(), 3, run, "");
        int delay = delayMs(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(c.pid, SIGKILL);
        Wait(c);
        std::map<std::string, double> p = Numbers(dir.path());
        EXPECT_TRUE(Consistent(p)) << "run " << run << " killed after " << delay << " ms";
        EXPECT_GE(p["MATCHFEE"], lastFees) << "the journal went back";
        lastFees = p["MATCHFEE"];
    }
}

TEST(SimStoreFaults, AWriteThatFailsStopsTheRunAndNothingPrintedClaimsIt) {
    struct Case {
        const char* name;
        const char* fault;
    };
    const Case cases[] = {
        {"full disk", "full:150"},
        {"read-only profile", "readonly:local.sqlite"},
        {"read-only stores", "readonly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string data = dir.File("data"), out = dir.File("out"), err = dir.File("err");
        ASSERT_EQ(RunSim(data, 1, 3, "", out, err), 0) << test::ReadBytes(err);
        const std::map<std::string, double> before = Numbers(data);

        EXPECT_EQ(RunSim(data, 200, 4, c.fault, out, err), 1);
        const std::string errors = test::ReadBytes(err);
        EXPECT_EQ(errors.rfind("error: ", 0), 0u) << errors;

        // Every match printed is stored, and the last coins printed are the stored ones.
        const std::map<std::string, double> after = Numbers(data);
        EXPECT_TRUE(Consistent(after));
        std::istringstream lines(test::ReadBytes(out));
        std::string line;
        int printed = 0;
        double lastCoins = before.at("COIN");
        while (std::getline(lines, line)) {
            nlohmann::json j = nlohmann::json::parse(line);
            ASSERT_TRUE(j.contains("match")) << line << ": no summary after a failure";
            ++printed;
            lastCoins = j["coins_after"].get<double>();
        }
        // The match that failed may have kept its settlement and lost a later write (the
        // device's settings): it is not printed either.
        const double settled = after.at("MATCHSETTLED") - before.at("MATCHSETTLED");
        EXPECT_LE(printed, settled);
        EXPECT_LE(settled, printed + 1);
        if (printed == settled) {
            EXPECT_EQ(lastCoins, after.at("COIN"));
        }
        if (std::string(c.fault) == "full:150") {
            EXPECT_GT(printed, 0) << "the disk filled before the first match";
        } else {
            EXPECT_EQ(printed, 0);
        }
    }
}

TEST(SimStoreFaults, ADiskThatFillsWhileTheStoresAreMadeLeavesNoneDamaged) {
    for (int writes : {5, 20, 40, 60}) {
        SCOPED_TRACE(writes);
        test::TempDir dir;
        const std::string data = dir.File("data"), out = dir.File("out"), err = dir.File("err");
        EXPECT_EQ(RunSim(data, 1, 3, "full:" + std::to_string(writes), out, err), 1);
        EXPECT_EQ(test::ReadBytes(err).rfind("error: ", 0), 0u) << test::ReadBytes(err);
        EXPECT_EQ(test::ReadBytes(out), "");
        // The next run, with room again, finds every store it left readable (or none).
        EXPECT_EQ(RunSim(data, 1, 3, "", out, err), 0) << test::ReadBytes(err);
        std::vector<std::string> damaged;
        for (const auto& e : std::filesystem::recursive_directory_iterator(data))
            if (e.path().filename().string().find(".damaged-") != std::string::npos)
                damaged.push_back(e.path().string());
        EXPECT_EQ(damaged, std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace fs
