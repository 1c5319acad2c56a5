// foursets-server with --accounts, spoken to over WebSocket: sign-up and sign-in, limits on
// failed sign-ins, session tokens, two connections of one account, and durability under
// SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "accounts/AccountPeer.h"
#include "accounts/AccountTestSupport.h"
#include "net/ChildServer.h"

namespace fs::testing {
namespace {

namespace p = protocol;

constexpr const char* kPassword = "correct horse battery";

class AccountServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_db = ::testing::TempDir() + "server-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               std::to_string(::getpid()) + ".sqlite";  // runs side by side never share it
        Clean();
        StartServer();
    }
    void TearDown() override { Clean(); }
    void Clean() {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((m_db + suffix).c_str());
    }
    void StartServer() {
        m_server = std::make_unique<ChildServer>();
        std::string error;
        ASSERT_TRUE(m_server->Start(QuickAccountServer(m_db, {"--signin-failures", "3"}), error))
            << error;
    }
    std::unique_ptr<AccountPeer> Peer() { return std::make_unique<AccountPeer>(m_server->port()); }
    // A peer signed up (or in) to `name`; its token in `token`.
    std::unique_ptr<AccountPeer> SignedIn(const std::string& name, std::string* token = nullptr,
                                          bool signUp = false) {
        auto peer = Peer();
        p::SignedIn s = signUp ? peer->AskFor<p::SignedIn>(p::SignUp{0, name, kPassword})
                               : peer->AskFor<p::SignedIn>(p::SignIn{0, name, kPassword});
        EXPECT_EQ(s.account, name);
        if (token)
            *token = s.token;
        return peer;
    }

    std::string m_db;
    std::unique_ptr<ChildServer> m_server;
};

p::WriteProfile Write(std::string key, bool add, p::ProfileValue value) {
    p::WriteProfile w;
    w.key = std::move(key);
    w.add = add;
    w.value = std::move(value);
    return w;
}

double CoinsOf(const p::ProfileSnapshot& profile) {
    for (const auto& e : profile.entries) {
        if (e.key == "COIN")
            return std::get<double>(e.value);
    }
    return -1;
}

TEST_F(AccountServerTest, SignUpSignInAndTheirRefusals) {
    std::string token;
    SignedIn("alice", &token, true);
    EXPECT_EQ(token.size(), 64u);
    auto peer = Peer();
    struct Case {
        p::AccountRequest request;
        const char* code;
    };
    const Case cases[] = {
        {p::SignUp{0, "Alice", kPassword}, p::acc::kNameTaken},
        {p::SignUp{0, "al", kPassword}, p::acc::kBadName},
        {p::SignUp{0, "al ice", kPassword}, p::acc::kBadName},
        {p::SignUp{0, "bob", "short"}, p::acc::kBadPassword},
        {p::SignIn{0, "nobody", kPassword}, p::acc::kWrongPassword},
        {p::GetProfile{0}, p::acc::kNotSignedIn},
        {p::SignIn{0, "alice", "wrong password"}, p::acc::kWrongPassword},
        {p::SignIn{0, "alice", kPassword}, ""},
        {Write("GOLD", false, 1.0), p::acc::kUnknownKey},
        {Write("COIN", false, 1.0), p::acc::kWrongType},  // counters only add
        {Write("NICKNAME", true, 1.0), p::acc::kWrongType},
        {Write("SOUND", false, std::string("yes")), p::acc::kWrongType},
        {Write("AVATAR", false, std::string(40000, 'x')), p::acc::kOverLimit},
        {p::ReportScore{0, "Other", 1}, p::acc::kUnknownLeaderboard},
        {p::UnlockAchievement{0, "no spaces"}, p::acc::kBadName},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peer->RefusalOf(c.request), c.code) << std::visit(
            [](const auto& r) { return p::EncodeAccount(p::AccountRequest{r}); }, c.request);
    }
}

TEST_F(AccountServerTest, FailedSignInsAreLimitedPerAccount) {
    SignedIn("alice", nullptr, true);
    auto peer = Peer();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(peer->RefusalOf(p::SignIn{0, "alice", "guess number " + std::to_string(i)}),
                  p::acc::kWrongPassword);
    // Now even the right password is refused, with the time to wait.
    p::AccountReply reply = peer->Ask(p::SignIn{0, "alice", kPassword});
    auto* refused = std::get_if<p::AccountRefused>(&reply);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, p::acc::kTooManyAttempts);
    EXPECT_GT(refused->retryAfter, 0);
    // Another account is not held back by it.
    SignedIn("bob", nullptr, true);
    EXPECT_EQ(Peer()->RefusalOf(p::SignIn{0, "bob", kPassword}), "");
}

TEST_F(AccountServerTest, TokensResumeUntilSignOutOrPasswordChange) {
    std::string token1, token2;
    auto first = SignedIn("alice", &token1, true);
    auto second = SignedIn("alice", &token2);
    EXPECT_NE(token1, token2);
    // A token works on a new connection, again and again.
    for (int i = 0; i < 2; ++i) {
        auto device = Peer();
        EXPECT_EQ(device->AskFor<p::SignedIn>(p::Resume{0, token1}).account, "alice");
    }
    EXPECT_EQ(Peer()->RefusalOf(p::Resume{0, std::string(64, '0')}), p::acc::kBadToken);

    // A password change ends the other connection and every other token.
    std::string token3 =
        second->AskFor<p::SignedIn>(p::ChangePassword{0, kPassword, "new password!"}).token;
    EXPECT_EQ(first->NextPushed().index(), p::AccountReply(p::SessionEnded{}).index());
    EXPECT_EQ(first->RefusalOf(p::GetProfile{0}), p::acc::kNotSignedIn);
    EXPECT_EQ(Peer()->RefusalOf(p::Resume{0, token1}), p::acc::kBadToken);
    EXPECT_EQ(Peer()->RefusalOf(p::SignIn{0, "alice", kPassword}), p::acc::kWrongPassword);
    auto third = Peer();
    EXPECT_EQ(third->RefusalOf(p::Resume{0, token3}), "");

    // Signing out ends every session of the account.
    second->AskFor<p::SignedOut>(p::SignOut{0});
    auto ended = third->NextPushed();
    ASSERT_TRUE(std::holds_alternative<p::SessionEnded>(ended));
    EXPECT_EQ(std::get<p::SessionEnded>(ended).reason, "signed_out");
    EXPECT_EQ(Peer()->RefusalOf(p::Resume{0, token3}), p::acc::kBadToken);
    EXPECT_EQ(second->RefusalOf(p::GetProfile{0}), p::acc::kNotSignedIn);
}

TEST_F(AccountServerTest, TwoConnectionsOfOneAccountMergeAndHearEachOther) {
    auto a = SignedIn("alice", nullptr, true);
    auto b = SignedIn("alice");
    // Both reward at the same moment: each device's addition reaches the balance.
    std::thread ta([&] { a->AskFor<p::ProfileWritten>(Write("COIN", true, 500.0)); });
    std::thread tb([&] { b->AskFor<p::ProfileWritten>(Write("COIN", true, 700.0)); });
    ta.join();
    tb.join();
    EXPECT_EQ(CoinsOf(a->AskFor<p::ProfileSnapshot>(p::GetProfile{0})), 16200);
    EXPECT_EQ(CoinsOf(b->AskFor<p::ProfileSnapshot>(p::GetProfile{0})), 16200);

    // A nickname written on one is pushed to the other.
    p::ProfileWritten w =
        a->AskFor<p::ProfileWritten>(Write("NICKNAME", false, std::string("Ally")));
    for (;;) {
        p::AccountReply pushed = b->NextPushed();
        ASSERT_TRUE(std::holds_alternative<p::ProfileChanged>(pushed));
        const p::ProfileEntry& e = std::get<p::ProfileChanged>(pushed).entry;
        if (e.key != "NICKNAME")
            continue;
        EXPECT_EQ(std::get<std::string>(e.value), "Ally");
        EXPECT_EQ(e.seq, w.entry.seq);
        break;
    }
}

TEST_F(AccountServerTest, AcknowledgedWritesSurviveSigkill) {
    auto a = SignedIn("alice", nullptr, true);
    double expected = 15000;  // the starting coins
    for (int i = 1; i <= 20; ++i) {
        a->AskFor<p::ProfileWritten>(Write("COIN", true, double(i)));
        expected += i;
    }
    a->AskFor<p::AchievementUnlocked>(p::UnlockAchievement{0, "FirstGame"});
    a->AskFor<p::ScoreReported>(p::ReportScore{0, "ExperienceLeaderboard", 77});
    // A write that may or may not have been applied when the process dies.
    a->SendFrame(p::EncodeAccount(Write("COIN", true, 1000.0)));
    m_server->Signal(SIGKILL);
    m_server->WaitExit(10);
    StartServer();
    auto b = SignedIn("alice");
    double coins = CoinsOf(b->AskFor<p::ProfileSnapshot>(p::GetProfile{0}));
    EXPECT_TRUE(coins == expected || coins == expected + 1000) << coins;
    EXPECT_EQ(b->AskFor<p::AchievementList>(p::GetAchievements{0}).achievements.size(), 1u);
    p::LeaderboardPage page = b->AskFor<p::LeaderboardPage>(
        p::GetLeaderboard{0, "ExperienceLeaderboard", p::LeaderboardScope::AllTime, 10});
    ASSERT_TRUE(page.own);
    EXPECT_EQ(page.own->score, 77);
}

TEST_F(AccountServerTest, NoPasswordOrTokenInTheLog) {
    std::string token;
    auto a = SignedIn("alice", &token, true);
    Peer()->RefusalOf(p::SignIn{0, "alice", "a wrong password"});
    Peer()->RefusalOf(p::Resume{0, token});
    a->AskFor<p::SignedIn>(p::ChangePassword{0, kPassword, "another password"});
    a->AskFor<p::SignedOut>(p::SignOut{0});
    m_server->Signal(SIGTERM);
    ASSERT_TRUE(m_server->WaitExit(10));
    std::string log = m_server->RestOfOutput();
    EXPECT_NE(log.find("alice"), std::string::npos) << log;
    for (const std::string& secret : {std::string(kPassword), std::string("a wrong password"),
                                      std::string("another password"), token}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST(AccountsOffTest, AServerWithoutAccountsSaysSo) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({}, error)) << error;
    AccountPeer peer(server.port());
    EXPECT_EQ(peer.RefusalOf(p::SignIn{0, "alice", kPassword}), p::acc::kAccountsOff);
}

}  // namespace
}  // namespace fs::testing
