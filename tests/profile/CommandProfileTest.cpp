/*
 * Runs the profile command inside the test process, through the program's main function, and
 * checks its exit status, output and error text. The data directory is the one the launch fixture
 * uses, so a test can first build a real profile with Launch or put a broken file in its place.
 * The command only reads: it must neither create a store nor change one.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "platform/engine/DataDir.h"
#include "profile/ProfileLaunch.h"

namespace fs {
namespace {

using test::ProfileLaunchTest;

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

class CommandProfileTest : public ProfileLaunchTest {
  protected:
    void TearDown() override {
        // The data directory is set for the whole process, so it is put back for the tests that
        // follow.
        DataDir::Set("");
        ProfileLaunchTest::TearDown();
    }
    CommandRun Profile() {
        std::vector<std::string> args{"foursets", "profile", "--data-dir", dir.path()};
        // The pointers lead into the strings of args, so they are taken once that vector is
        // complete, and it has to outlive the call.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = FoursetsMain(static_cast<int>(argv.size()), argv.data());
        std::string out = ::testing::internal::GetCapturedStdout();
        return {status, out, ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(CommandProfileTest, AnAccountNeverRegisteredPrintsAnEmptyObject) {
    CommandRun r = Profile();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{}\n");
    EXPECT_FALSE(std::filesystem::exists(StorePath())) << "the command created the store";
}

TEST_F(CommandProfileTest, AProfileFileWithoutItsTableYetPrintsAnEmptyObject) {
    std::filesystem::create_directories(std::filesystem::path(StorePath()).parent_path());
    // Both rounds start from an empty file. In the second, the change to WAL mode makes SQLite
    // write a header, which gives a valid database with no tables.
    for (bool emptyFile : {true, false}) {
        test::WriteBytes(StorePath(), "");
        if (!emptyFile) {  // opened by SQLite, no table created yet
            sqlite3* db = nullptr;
            sqlite3_open(StorePath().c_str(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        CommandRun r = Profile();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "{}\n");
    }
}

TEST_F(CommandProfileTest, PrintsTheStoredProfileInKeyOrderWithTheAvatarAsItsLength) {
    Launch();
    cloud().SetAvatar(std::string(1234, 'A'));
    cloud().SetExperience(2500.5);
    CommandRun r = Profile();
    ASSERT_EQ(r.status, 0) << r.err;
    // The ordered type keeps the keys as printed; the plain json type would sort them and hide a
    // wrong order.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"REGISTER", "AVATAR", "NICKNAME", "EXPERIENCE", "COIN",
                                        "WON", "LOST", "PEAKCOIN", "PEAKHAND", "COUNTRY", "SOUND",
                                        "AUDIO", "VIBRATE", "GAMEINVITE", "SPEED"}));
    EXPECT_EQ(j["REGISTER"], true);
    // The avatar's 1234 characters are printed as their number, not as text.
    EXPECT_EQ(j["AVATAR"], 1234);
    EXPECT_EQ(j["NICKNAME"], "Ada");
    EXPECT_EQ(j["EXPERIENCE"], 2500.5);
    EXPECT_EQ(j["COIN"], 15000);
    EXPECT_EQ(j["PEAKHAND"], "Not Found");
    EXPECT_EQ(j["SPEED"], 2);
    // Once parsed, 15000 and 15000.0 compare equal, so the raw text is searched to see that a
    // whole amount prints without a fraction.
    EXPECT_NE(r.out.find("\"COIN\":15000,"), std::string::npos) << r.out;
}

TEST_F(CommandProfileTest, ADamagedStoreIsAnErrorAndIsLeftAlone) {
    // SQLite's header text ends in a zero byte. Here a 1 follows it, so the file looks like a
    // database at first but is refused.
    const std::string damaged = "SQLite format 3" + std::string(4000, '\x01');
    test::WriteBytes(StorePath(), damaged);
    CommandRun r = Profile();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    // One line break means the error is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(test::ReadBytes(StorePath()), damaged);
}

}  // namespace
}  // namespace fs
