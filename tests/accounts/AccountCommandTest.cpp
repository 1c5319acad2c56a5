// The headless commands on a server's accounts: foursets account, profile --server and
// sim --server, run in-process against a server started by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "accounts/AccountTestSupport.h"
#include "app/Commands.h"
#include "net/ChildServer.h"
#include "net/TestCertificates.h"
#include "platform/engine/DataDir.h"
#include "platform/remote/AccountWait.h"

namespace fs::testing {
namespace {

// What one command run left behind. The two streams stay apart so that a test can tell a result on
// stdout from a complaint on stderr.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Gives each test its own directory, with the server's database and one subdirectory per pretended
// device. Runs that name the same device share what earlier runs stored there; runs that name
// different devices share only the server's side of the account.
class AccountCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = FreshTestDir("commands-");
        std::string error;
        ASSERT_TRUE(m_server.Start(QuickAccountServer(m_dir + "/server.sqlite"), error)) << error;
        // The commands run in this process and so see its environment: this is the password they
        // use unless a test sets another.
        setenv("FOURSETS_PASSWORD", "correct horse battery", 1);
        unsetenv("FOURSETS_SERVER");
    }
    void TearDown() override {
        // DataDir is state of the whole process, and the commands were pointed into m_dir, so it
        // is set again before that directory goes.
        DataDir::Set("");
        unsetenv("FOURSETS_PASSWORD");
        std::filesystem::remove_all(m_dir);
    }
    // `foursets ARGS... --server URL --account bob --data-dir DIR/device`, the test's server
    // unless `url` names another.
    CommandRun Foursets(std::vector<std::string> args, const std::string& device = "phone",
                        std::string url = "") {
        args.insert(args.begin(), "foursets");
        const std::vector<std::string> extra = {"--server",   url.empty() ? m_server.url() : url,
                                                "--account",  "bob",
                                                "--data-dir", m_dir + "/" + device};
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers lead into the strings of args, so they are gathered only after the last
        // insert; a later one could move the strings and leave argv dangling.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = FoursetsMain(static_cast<int>(argv.size()), argv.data());
        std::string out = ::testing::internal::GetCapturedStdout();
        // Both captures must be ended on every run, since googletest allows one capture of a
        // stream at a time and the next call starts new ones.
        return {status, out, ::testing::internal::GetCapturedStderr()};
    }

    std::string m_dir;
    ChildServer m_server;
};

TEST_F(AccountCommandTest, SignUpSignInAndTheirMessages) {
    struct Case {
        std::vector<std::string> args;
        const char* device;
        const char* password;
        int status;
        const char* says;  // in stdout for 0, in stderr otherwise
    };
    // The rows run in order and build on each other: the first creates bob, so the second finds
    // the name taken, and the last leaves the token that is looked for on the tablet below.
    const Case cases[] = {
        {{"account", "signup"}, "phone", "correct horse battery", 0, "signed up as bob"},
        {{"account", "signup"}, "tablet", "correct horse battery", 1, "that account name is taken"},
        {{"account", "signin"}, "tablet", "not the password", 1, "wrong account name or password"},
        {{"account", "signin"}, "tablet", "correct horse battery", 0, "signed in as bob"},
    };
    for (const Case& c : cases) {
        setenv("FOURSETS_PASSWORD", c.password, 1);
        CommandRun r = Foursets(c.args, c.device);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos)
            << r.out << r.err;
    }
    // The token is kept for later runs, readable by its owner only; signing out removes it.
    TokenFile token(m_dir + "/tablet", m_server.url(), "bob");
    // The directory, server URL and account must match those Foursets passed for the tablet, or
    // another token would be looked up.
    ASSERT_TRUE(token.Load());
    // The mask keeps the nine read, write and execute bits, and the comparison is exact: 0600
    // passes, while 0640 or 0400 fails.
    EXPECT_EQ(std::filesystem::status(token.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    setenv("FOURSETS_PASSWORD", "", 1);  // the token alone is enough now
    EXPECT_EQ(Foursets({"account", "signout"}, "tablet").status, 0);
    // The same object loaded the token before the sign-out, so a failure to load now shows that
    // the sign-out took it away.
    EXPECT_FALSE(token.Load());
}

TEST_F(AccountCommandTest, OverWssTheServersCertificateIsCheckedAgainstTheGivenAuthority) {
    const TestCertificates& certs = Certificates();
    ASSERT_TRUE(certs.ok()) << certs.error;
    ChildServer tls;
    std::string error;
    // A second server runs beside the fixture's, so it gets a database file of its own; the runs
    // below reach it through the url argument.
    ASSERT_TRUE(tls.Start(QuickAccountServer(m_dir + "/tls.sqlite", {"--tls-cert", certs.serverCert,
                                                                     "--tls-key", certs.serverKey}),
                          error))
        << error;
    const std::string url = "wss://127.0.0.1:" + std::to_string(tls.port());
    // The system's authorities do not know the test's: nothing is sent.
    CommandRun refused = Foursets({"account", "signup"}, "phone", url);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("certificate verify failed"), std::string::npos) << refused.err;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The sign-up comes first because the other two need the account. Its success also shows that
    // the refused attempt created nothing: had bob been stored then, this row would report the
    // name as taken.
    const Case cases[] = {
        {{"account", "signup", "--ca", certs.caFile}, "signed up as bob"},
        {{"profile", "--ca", certs.caFile}, "\"NICKNAME\""},
        {{"sim", "--matches", "1", "--seed", "3", "--ca", certs.caFile}, "coins_before"},
    };
    for (const Case& c : cases) {
        CommandRun r = Foursets(c.args, "phone", url);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST_F(AccountCommandTest, TheSimulationPlaysOnTheServerSideProfile) {
    // Signs up on the default device, phone, which the simulation below uses too; without the
    // account nothing further can be checked, hence the assertion.
    ASSERT_EQ(Foursets({"account", "signup"}).status, 0);
    CommandRun sim = Foursets({"sim", "--matches", "1", "--seed", "7"});
    ASSERT_EQ(sim.status, 0) << sim.err;
    // Only the first line of the output is parsed, as the match's JSON object. With no newline,
    // find gives npos and substr takes the whole text.
    nlohmann::json match = nlohmann::json::parse(sim.out.substr(0, sim.out.find('\n')));
    // A new account starts with 15000 coins, so this shows that the match began from the server's
    // balance.
    EXPECT_EQ(match["coins_before"], 15000);
    // What the match left is on the server, as another device reads it.
    CommandRun profile = Foursets({"profile"}, "tablet");
    ASSERT_EQ(profile.status, 0) << profile.err;
    nlohmann::json p = nlohmann::json::parse(profile.out);
    // Compared with the figure the simulation printed, so the check holds whatever the match paid
    // or cost.
    EXPECT_EQ(p["COIN"], match["coins_after"]);
    EXPECT_EQ(p["NICKNAME"], "bob");
    // The match may end either way, so the sum is checked: 1 + 0 or 0 + 1 passes, 0 would mean it
    // was not recorded and 2 that it was counted twice.
    EXPECT_EQ(p["WON"].get<int>() + p["LOST"].get<int>(), 1);
}

}  // namespace
}  // namespace fs::testing
