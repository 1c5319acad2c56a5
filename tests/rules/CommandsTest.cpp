/*
 * Runs the built command-line program through the shell and compares its exit status, standard
 * output and standard error with what is expected. A helper puts the input in a temporary file,
 * redirects the three streams and reads the results back, so a table case is just arguments, input
 * and results. Further tests check that a duel's figures agree with each other and repeat for the
 * same seed, and where log lines go with and without the log option. One of these logs from the
 * test process itself and swaps its standard error for a file meanwhile. The last test parses card
 * codes directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/CliSupport.h"
#include "app/HandCommand.h"
#include "platform/engine/DataDir.h"
#include "platform/engine/Log.h"
#include "rules/CardCode.h"

namespace fs::test {
namespace {

// The status stays -1 unless the run ended by a normal exit, so it can never equal an expected
// exit code.
struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Gives the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, which the log tests rely on when a run leaves no log file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built `foursets ARGS` with `input` on standard input.
ProcessRun Foursets(const std::string& args, const std::string& input = "") {
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // calls within one process apart.
    static int counter = 0;
    std::string base = ::testing::TempDir() + "rules_" + std::to_string(getpid()) + "_" +
                       std::to_string(++counter);
    // The unnamed stream is closed at the end of this statement, so the input is complete on disk
    // before the shell opens it.
    std::ofstream(base + ".in", std::ios::binary) << input;
    // Only the paths are quoted here. The arguments go to the shell as they are and are split at
    // spaces, so a caller must quote any path it puts among them.
    std::string command = std::string("'") + FOURSETS_BIN + "' " + args + " <'" + base + ".in' >'" +
                          base + ".out' 2>'" + base + ".err'";
    ProcessRun run;
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(base + ".out");
    run.err = ReadFile(base + ".err");
    for (const char* ext : {".in", ".out", ".err"})
        std::remove((base + ext).c_str());
    return run;
}

// The expected output and error text are compared whole, final newline included, so an empty
// string demands silence on that stream.
struct CliCase {
    const char* name;
    const char* args;
    const char* input;
    const char* out;
    int status;
    const char* err;
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandTest, PrintsAndExits) {
    const CliCase& c = GetParam();
    ProcessRun run = Foursets(c.args, c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::Values(
        CliCase{"Arrange", "arrange 3-13 2-7 0-7 1-9 3-7 2-5 2-4 2-6 1-12 1-11 0-2 1-2 0-14", "",
                "2-7 0-7 3-7 | 2-6 2-5 2-4 | 0-14 3-13 1-12 | 1-11 1-9 1-2 0-2\n", 0, ""},
        CliCase{"ArrangeAShortHand", "arrange 0-2 0-9 1-9 3-3 2-13", "", "0-9 1-9 2-13 | 3-3 0-2\n",
                0, ""},
        CliCase{"ArrangeLines", "arrange -",
                "0-4 2-5 3-8 3-6 3-2 2-7 2-6 3-10 3-4 0-2 0-14 2-14 1-4\n\n0-5  1-5\t2-5\r\n",
                "0-4 3-4 1-4 | 2-7 2-6 2-5 | 3-10 3-8 3-6 | 0-14 2-14 3-2 0-2\n\n0-5 1-5 2-5\n", 0,
                ""},
        CliCase{"ArrangeLastLineWithoutEnd", "arrange -", "0-2 1-14", "1-14 0-2\n", 0, ""},
        CliCase{"Value", "value 0-5 1-5 2-5 0-2", "", "1000002\n", 0, ""},
        CliCase{"ValueLines", "value -", "0-14 1-5 2-5\n0-14 1-5 2-5 3-5\n1-11 1-9 1-2 0-2\n0-2\n",
                "57\n219\n1554\n0\n", 0, ""},
        CliCase{"BadSuit", "arrange 0-2 4-2", "", "", 2,
                "error: bad card '4-2' (a card is SUIT-RANK: suit 0-3, a hyphen, rank 2-14)\n"},
        CliCase{"Twice", "value 0-2 1-3 0-2", "", "", 2, "error: card '0-2' given twice\n"},
        CliCase{"BadLineStopsThere", "arrange -", "0-2 1-2\n0-3 1-3\n0-4 0-16\n0-5 1-5\n",
                "0-2 1-2\n0-3 1-3\n", 2,
                "error: line 3: bad card '0-16' (a card is SUIT-RANK: suit 0-3, a hyphen, rank "
                "2-14)\n"},
        CliCase{"TwiceOnALine", "value -", "0-2 1-2 2-2\n3-9 3-9 3-8\n", "400000\n", 2,
                "error: line 2: card '3-9' given twice\n"},
        CliCase{"DashAmongCards", "arrange 0-2 -", "", "", 2,
                "error: '-' (read the hands from standard input) must be the only card "
                "argument\n"},
        CliCase{"NoCards", "value", "", "", 2, "error: CARD is required\n"},
        // The strong arrangement gives up the first trick to win with the troy, the color run
        // and the four-card set.
        CliCase{"Hint", "hint 3-13 2-7 0-7 1-9 3-7 2-5 2-4 2-6 1-12 1-11 0-2 1-2 0-14", "",
                "1-9 0-2 1-2 | 2-7 0-7 3-7 | 2-6 2-5 2-4 | 0-14 3-13 1-12 1-11\n", 0, ""},
        CliCase{"HintLines", "hint --seed 3 -",
                "0-4 2-5 3-8 3-6 3-2 2-7 2-6 3-10 3-4 0-2 0-14 2-14 1-4\n0-2 1-2\n",
                "0-14 3-2 0-2 | 0-4 3-4 1-4 | 2-7 2-6 2-5 | 2-14 3-10 3-8 3-6\n", 2,
                "error: line 2: a hint needs a hand of 13 cards, not 2\n"},
        CliCase{"HintBadCard", "hint 0-2 0-02", "", "", 2,
                "error: bad card '0-02' (a card is SUIT-RANK: suit 0-3, a hyphen, rank 2-14)\n"},
        CliCase{"HintShortHand", "hint 0-2 1-3", "", "", 2,
                "error: a hint needs a hand of 13 cards, not 2\n"},
        CliCase{"HintBadSeed", "hint --seed x 0-2", "", "", 2,
                "error: Could not convert: --seed = x\n"},
        CliCase{"DuelThreeLevels", "duel --levels strong,classic,classic", "", "", 2,
                "error: --levels needs four levels separated by commas, not "
                "'strong,classic,classic'\n"},
        CliCase{"DuelUnknownLevel", "duel --levels strong,classic,,classic", "", "", 2,
                "error: --levels: unknown level '' (classic or strong)\n"},
        CliCase{"DuelNoHands", "duel --hands 0", "", "", 2,
                "error: --hands: Value 0 not in range 1 to 10000000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A short duel: every hand deals out 220 points, so one strong and three classic seats give
// strong + 3 x classic = 220 per hand; the same seed plays the same hands.
TEST(Duel, PrintsOneLineOfFigures) {
    const std::string args = "duel --hands 6 --seed 11 --samples 30";
    ProcessRun run = Foursets(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.err, "");
    ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    nlohmann::json figures = nlohmann::json::parse(run.out);
    // Six hands asked for are reported as 24, four played for each.
    EXPECT_EQ(figures["hands"], 24);
    double strong = figures["points_per_hand"]["strong"];
    double classic = figures["points_per_hand"]["classic"];
    // The strong figure is for one seat and the classic one for each of three: 70 points for
    // strong would leave 50 for classic, as 70 + 3 * 50 = 220. The tolerance allows for rounding
    // in the averages.
    EXPECT_NEAR(strong + 3 * classic, 220, 1e-9);
    EXPECT_NEAR(figures["difference"]["mean"].get<double>(), strong - classic, 1e-9);
    // The interval must enclose the difference itself; its width is not checked.
    EXPECT_LE(figures["difference"]["ci95"][0].get<double>(), strong - classic);
    EXPECT_GE(figures["difference"]["ci95"][1].get<double>(), strong - classic);
    EXPECT_GT(figures["hands_per_second"].get<double>(), 0);

    nlohmann::json again = nlohmann::json::parse(Foursets(args).out);
    // The speed depends on the machine's load at the moment, so it is taken out of both results
    // before the rest is compared for equality.
    figures.erase("hands_per_second");
    again.erase("hands_per_second");
    EXPECT_EQ(again, figures);
}

TEST(CommandLog, OnlyWithTheLogOption) {
    // The leading space separates the cards from whatever command the string is appended to.
    const std::string hand = " 3-13 2-7 0-7 1-9 3-7 2-5 2-4 2-6 1-12 1-11 0-2 1-2 0-14";
    ProcessRun quiet = Foursets("arrange" + hand);
    EXPECT_EQ(quiet.err, "");
    ProcessRun logged = Foursets("arrange --log" + hand);
    EXPECT_EQ(logged.status, 0);
    // Logging must not change the answer on standard output. The log is searched for a few lines
    // rather than compared whole, since other lines stand around them.
    EXPECT_EQ(logged.out, quiet.out);
    EXPECT_NE(logged.err.find("troy 3\nSORT 1 3 10\n"), std::string::npos) << logged.err;
    EXPECT_NE(logged.err.find("SORT 6 13 0\n"), std::string::npos) << logged.err;
}

TEST(CommandLog, RunsOnADataDirectoryKeepEveryLineThereAndStderrOnlyWithTheLogOption) {
    const std::string dir = ::testing::TempDir() + "log_" + std::to_string(getpid());
    const std::string log = dir + "/foursets.log";
    struct Case {
        const char* name;
        std::string args;
        bool logFile;  // the run writes foursets.log in the data directory
    };
    // The directory is quoted inside the arguments because the helper passes them to the shell
    // unquoted.
    const Case cases[] = {
        {"the game", "--headless --run-for 20 --data-dir '" + dir + "'", true},
        {"sim --profile", "sim --seed 1 --profile '" + dir + "'", true},
        {"sim on a throw-away profile", "sim --seed 1 --data-dir '" + dir + "'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run starts without the directory, so a log left by an earlier case or run cannot be
        // taken for this one's.
        std::filesystem::remove_all(dir);
        ProcessRun quiet = Foursets(c.args);
        EXPECT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        const std::string kept = ReadFile(log);
        // Checks both ways: the line must be in the file where a log is expected and absent
        // otherwise. With no file at all the text read is empty and counts as absent.
        EXPECT_EQ(kept.find("!!! CloudService Initialise") != std::string::npos, c.logFile) << kept;
        std::filesystem::remove_all(dir);
        ProcessRun logged = Foursets(c.args + " --log");
        EXPECT_NE(logged.err.find("!!! CloudService Initialise"), std::string::npos) << logged.err;
    }
    std::filesystem::remove_all(dir);
}

TEST(CommandLog, TheGameKeepsEveryLineInItsFileAndSendsOnlyAlertsToStderr) {
    const std::string dir = ::testing::TempDir() + "gamelog_" + std::to_string(getpid());
    const std::string errFile = dir + ".err";
    std::filesystem::remove_all(dir);
    DataDir::Set(dir);
    for (bool withLog : {false, true}) {
        SCOPED_TRACE(withLog ? "--log" : "no --log");
        // Anything still buffered goes to the real standard error before the stream is pointed at
        // the file.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error, since reopening the stream closes
        // the one it had. Opening with "w" also empties the file, so each pass reads only its own
        // lines.
        const int savedErr = dup(2);
        ASSERT_NE(std::freopen(errFile.c_str(), "w", stderr), nullptr);
        {
            // The log setup lives only in this block and is gone before standard error is put
            // back.
            LogSetup logs;
            logs.ForGame(withLog);
            Log::Debug("!!! CloudService Initialise");
            Log::Error("NetManager SendReady u1");  // an online trace line, at the error level
            Log::Alert("cloud store write of COIN failed: disk full");
        }
        // The order matters: flushed after the switch back, buffered lines would land on the real
        // standard error and be missing from the file read below.
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        const std::string err = ReadFile(errFile);
        // With the option all three lines appear in the order written. Without it only the alert
        // does; the error line stays out, so being an error is not enough to reach standard error.
        if (withLog) {
            EXPECT_EQ(err,
                      "!!! CloudService Initialise\nNetManager SendReady u1\ncloud store write of "
                      "COIN failed: disk full\n");
        } else {
            EXPECT_EQ(err, "cloud store write of COIN failed: disk full\n");
        }
    }
    // Read after both passes. The file marks the level with a letter, D for debug and E for
    // errors, and the alert is also kept under E.
    const std::string kept = ReadFile(dir + "/foursets.log");
    EXPECT_NE(kept.find(" D !!! CloudService Initialise\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find(" E NetManager SendReady u1\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find(" E cloud store write of COIN failed: disk full\n"), std::string::npos)
        << kept;
    DataDir::Set("");
    std::filesystem::remove_all(dir);
    std::remove(errFile.c_str());
}

TEST(CardToken, AcceptsOnlyStrictCodes) {
    // Takes in the lowest and highest rank and a two-digit one; writing the parsed card back must
    // give the same text.
    for (const char* good : {"0-2", "3-14", "1-10", "2-9"}) {
        const Card* card = ParseCardToken(good);
        ASSERT_NE(card, nullptr) << good;
        EXPECT_EQ(CardToCode(*card), good);
    }
    // Values just outside the ranges, such as suit 4 and ranks 1 and 15, stand beside forms a
    // lenient number parser would let through: leading zeros, plus signs, spaces and trailing
    // characters.
    for (const char* bad :
         {"",     "4-2",  "0-1", "0-15", "0-0", "0-02", "00-2", "+0-2",  "0-+2", " 0-2",
          "0 -2", "0-2 ", "0-",  "-2",   "0_2", "0--2", "0-1x", "0-140", "a-2",  "0-x"}) {
        EXPECT_EQ(ParseCardToken(bad), nullptr) << "'" << bad << "'";
    }
}

}  // namespace
}  // namespace fs::test
