// foursets-server with --accounts, spoken to over WebSocket: sign-up and sign-in, the waits
// after wrong passwords, the limits on hashing, session tokens and their expiry, the ranges of
// counters, two connections of one account, and durability under SIGKILL; each with its
// accounts in a SQLite file and in a real PostgreSQL server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "accounts/AccountPeer.h"
#include "accounts/AccountTestSupport.h"
#include "net/ChildServer.h"
#include "support/PostgresProcess.h"

namespace fs::testing {
namespace {

namespace p = protocol;

constexpr const char* kPassword = "correct horse battery";

enum class Backend { Sqlite, Postgres };

class AccountServerTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            m_postgres = std::make_unique<PostgresProcess>();
            std::string error;
            ASSERT_TRUE(m_postgres->Start(error)) << error;
            ASSERT_TRUE(m_postgres->CreateDatabase("accounts", error)) << error;
            m_db = m_postgres->Uri("accounts");
        } else {
            m_db = ::testing::TempDir() + "server-" + std::to_string(::getpid()) +
                   ".sqlite";  // runs side by side never share it
            Clean();
        }
        StartServer();
    }
    void TearDown() override { Clean(); }
    void Clean() {
        if (GetParam() != Backend::Sqlite)
            return;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((m_db + suffix).c_str());
    }
    void StartServer() {
        m_server = std::make_unique<ChildServer>();
        std::string error;
        ASSERT_TRUE(m_server->Start(QuickAccountServer(m_db), error)) << error;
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

    std::unique_ptr<PostgresProcess> m_postgres;
    std::string m_db;
    std::unique_ptr<ChildServer> m_server;
};

INSTANTIATE_TEST_SUITE_P(Stores, AccountServerTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// A damaged file and one that can only be read are SQLite's alone.
class SqliteServerTest : public AccountServerTest {};
INSTANTIATE_TEST_SUITE_P(File, SqliteServerTest, ::testing::Values(Backend::Sqlite));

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

TEST_P(AccountServerTest, SignUpSignInAndTheirRefusals) {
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

// The one of two peers that has something to read first (waits at most a minute).
AccountPeer* FirstToAnswer(AccountPeer& a, AccountPeer& b) {
    pollfd fds[2] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
    if (poll(fds, 2, 60000) <= 0)
        return nullptr;
    return (fds[0].revents & POLLIN) ? &a : &b;
}

// Two more attempts from a host whose line is taken: one is booked behind the wait (and not
// answered for a long while), the other refused at once, with the time to try again.
void ExpectOneOfTwoHeldBack(AccountPeer& a, AccountPeer& b, const p::AccountRequest& first,
                            const p::AccountRequest& second) {
    a.Send(first);
    b.Send(second);
    AccountPeer* answered = FirstToAnswer(a, b);
    ASSERT_TRUE(answered);
    p::AccountReply reply = answered->Answer();
    auto* r = std::get_if<p::AccountRefused>(&reply);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, p::acc::kTooManyAttempts);
    EXPECT_GT(r->retryAfter, 0);
}

TEST_P(AccountServerTest, WrongPasswordsSlowTheGuesserAndNeverLockTheOwnerOut) {
    // Every wait is 2 s: an attempt booked behind another that waits is refused at once.
    m_server = std::make_unique<ChildServer>();
    std::string error;
    ASSERT_TRUE(m_server->Start(
        QuickAccountServer(m_db, {"--guess-delay", "2", "--guess-max-delay", "2"}), error))
        << error;
    std::string token;
    SignedIn("alice", &token, true);
    // Guessers from several hosts, with every case of the name (look-ups ignore it).
    const char* variants[] = {"alice", "ALICE", "Alice", "aLiCe", "alicE"};
    for (int host = 2; host <= 3; ++host) {
        const std::string from = "127.0.0." + std::to_string(host);
        AccountPeer guesser(m_server->port(), from);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(guesser.RefusalOf(p::SignIn{0, variants[(host + i) % 5], "guess"}),
                      p::acc::kWrongPassword);
        }
        AccountPeer a(m_server->port(), from), b(m_server->port(), from);
        ExpectOneOfTwoHeldBack(a, b, p::SignIn{0, variants[host % 5], "one more guess"},
                               p::SignIn{0, variants[(host + 1) % 5], "and another"});
    }
    // A session in the wrong hands guesses through the password change: slowed alike.
    std::vector<std::unique_ptr<AccountPeer>> thieves;
    for (int i = 0; i < 3; ++i) {
        thieves.push_back(std::make_unique<AccountPeer>(m_server->port(), "127.0.0.5"));
        thieves.back()->AskFor<p::SignedIn>(p::Resume{0, token});
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(thieves[0]->RefusalOf(
                      p::ChangePassword{0, "guess " + std::to_string(i), "stolen password"}),
                  p::acc::kWrongPassword);
    }
    ExpectOneOfTwoHeldBack(*thieves[1], *thieves[2],
                           p::ChangePassword{0, "guess 3", "stolen password"},
                           p::ChangePassword{0, "guess 4", "stolen password"});
    // The owner, from a host that has not been guessing, signs in at once.
    AccountPeer owner(m_server->port(), "127.0.0.9");
    EXPECT_EQ(owner.RefusalOf(p::SignIn{0, "Alice", kPassword}), "");
}

TEST_P(AccountServerTest, APasswordChangeEndsASignInUnderWay) {
    // A dearer hash, so that a sign-in's check can span the change.
    m_server = std::make_unique<ChildServer>();
    std::string error;
    ASSERT_TRUE(m_server->Start(QuickAccountServer(m_db, {"--pwhash-mem", "32"}), error)) << error;
    auto owner = SignedIn("alice", nullptr, true);
    const auto t0 = std::chrono::steady_clock::now();
    Peer()->AskFor<p::SignedIn>(p::SignIn{0, "alice", kPassword});
    const auto hash = std::chrono::steady_clock::now() - t0;
    std::string password = kPassword;
    for (int round = 0; round < 20; ++round) {
        const std::string next = "password number " + std::to_string(round);
        auto thief = Peer();
        owner->Send(p::ChangePassword{0, password, next});
        // The sign-in starts at different points of the change (which hashes twice); where it
        // lands only decides which case the round tries.
        std::this_thread::sleep_for(hash * (round % 10) / 4);
        thief->Send(p::SignIn{0, "alice", password});
        ASSERT_TRUE(std::holds_alternative<p::SignedIn>(owner->Answer())) << round;
        p::AccountReply reply = thief->Answer();
        if (auto* in = std::get_if<p::SignedIn>(&reply)) {
            // In before the change: the change has ended it.
            EXPECT_EQ(thief->RefusalOf(p::GetProfile{0}), p::acc::kNotSignedIn) << round;
            EXPECT_EQ(Peer()->RefusalOf(p::Resume{0, in->token}), p::acc::kBadToken) << round;
        }
        password = next;
    }
}

TEST_P(AccountServerTest, HashingIsLimitedPerConnectionAndAddressAndCheapRequestsGoOn) {
    // After one wrong password, the sign-ins from its address wait ten minutes and more before
    // their check, holding their places in the limits all the while: what the limits let in
    // does not hang on how fast the machine hashes.
    m_server = std::make_unique<ChildServer>();
    std::string error;
    ASSERT_TRUE(m_server->Start(
        QuickAccountServer(m_db, {"--guess-delay", "600", "--guess-max-delay", "3600"}), error))
        << error;
    auto bystander = SignedIn("bystander", nullptr, true);
    std::vector<std::unique_ptr<AccountPeer>> flood;
    int held = 0, busy = 0;
    for (int host = 2; host <= 3; ++host) {
        const std::string from = "127.0.0." + std::to_string(host);
        EXPECT_EQ(AccountPeer(m_server->port(), from).RefusalOf(p::SignIn{0, "nobody", kPassword}),
                  p::acc::kWrongPassword);
        for (int i = 0; i < 6; ++i) {
            flood.push_back(std::make_unique<AccountPeer>(m_server->port(), from));
            AccountPeer& peer = *flood.back();
            const std::int64_t first = peer.Send(p::SignIn{0, "bystander", kPassword});
            // A second request that hashes on the same connection: refused at once while the
            // first holds its place; the first answer says which of the two it is for.
            const std::int64_t second = peer.Send(p::SignIn{0, "bystander", kPassword});
            p::AccountReply reply = peer.Answer();
            auto* refused = std::get_if<p::AccountRefused>(&reply);
            ASSERT_TRUE(refused) << p::EncodeAccount(reply);
            EXPECT_EQ(refused->code, p::acc::kBusy);
            EXPECT_GT(refused->retryAfter, 0);
            if (refused->rid == second) {
                ++held;
            } else {
                EXPECT_EQ(refused->rid, first);
                ++busy;
            }
        }
    }
    EXPECT_EQ(held, 8);  // four of each address
    EXPECT_EQ(busy, 4);
    // The connections of the first address close with their sign-ins waiting: each is dropped
    // without being hashed, and its places are free at once, not at the end of its wait.
    flood.erase(flood.begin(), flood.begin() + 6);
    for (int dropped = 0; dropped < 4;) {
        const std::optional<std::string> line = m_server->NextLine(60);
        ASSERT_TRUE(line) << "dropped sign-ins seen: " << dropped;
        if (line->find("sign-in for bystander from 127.0.0.2 dropped: ") != std::string::npos)
            ++dropped;
    }
    AccountPeer again(m_server->port(), "127.0.0.2");
    again.Send(p::SignIn{0, "bystander", kPassword});
    const std::int64_t second = again.Send(p::SignIn{0, "bystander", kPassword});
    p::AccountReply reply = again.Answer();
    auto* refused = std::get_if<p::AccountRefused>(&reply);
    ASSERT_TRUE(refused) << p::EncodeAccount(reply);
    EXPECT_EQ(refused->rid, second)
        << "the address's places were still taken: " << refused->message;
    // The bystander's write and read are answered while those sign-ins hold their places, and
    // its address is not held back by theirs.
    bystander->AskFor<p::ProfileWritten>(Write("NICKNAME", false, std::string("still here")));
    bystander->AskFor<p::ProfileSnapshot>(p::GetProfile{0});
    Peer()->AskFor<p::SignedIn>(p::SignIn{0, "bystander", kPassword});
}

TEST_P(AccountServerTest, CountersTakeOnlyWholeChangesWithinTheirRange) {
    auto a = SignedIn("alice", nullptr, true);
    struct Case {
        const char* key;
        bool add;
        double value;
        const char* code;
    };
    const Case cases[] = {
        {"COIN", true, 1e9, ""},  // the payout of the largest fee fits
        {"COIN", true, -1e12, p::acc::kOutOfRange},
        {"COIN", true, 0.5, p::acc::kOutOfRange},
        {"COIN", true, 1.7e308, p::acc::kOutOfRange},
        {"EXPERIENCE", true, 1.38e19, p::acc::kOutOfRange},
        {"EXPERIENCE", true, -1, p::acc::kOutOfRange},  // below zero in all
        {"EXPERIENCE", true, 2500, ""},
        {"WON", true, 1, ""},
        {"LOST", true, 0.25, p::acc::kOutOfRange},
        {"PEAKCOIN", false, 1e300, p::acc::kOutOfRange},
        {"PEAKCOIN", false, 2e9, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a->RefusalOf(Write(c.key, c.add, c.value)), c.code) << c.key << " " << c.value;
    EXPECT_EQ(CoinsOf(a->AskFor<p::ProfileSnapshot>(p::GetProfile{0})), 1e9 + 15000);
    // The profile still loads, and the leaderboard takes the experience the server holds.
    EXPECT_EQ(Peer()->AskFor<p::SignedIn>(p::SignIn{0, "alice", kPassword}).account, "alice");
    EXPECT_EQ(
        a->AskFor<p::ScoreReported>(p::ReportScore{0, "ExperienceLeaderboard", INT64_MAX}).best,
        2500);
}

TEST_P(AccountServerTest, ALeaderboardAnswerStaysSmallWithLongNicknames) {
    const std::string longName(30000, 'n');
    for (int i = 0; i < 40; ++i) {
        auto peer = SignedIn("player" + std::to_string(i), nullptr, true);
        peer->AskFor<p::ProfileWritten>(Write("NICKNAME", false, longName));
        peer->AskFor<p::ProfileWritten>(Write("EXPERIENCE", true, double(100 + i)));
    }
    auto reader = SignedIn("player0");
    reader->Send(p::GetLeaderboard{0, "ExperienceLeaderboard", p::LeaderboardScope::AllTime, 100});
    const std::string frame = reader->ReadFrame();
    EXPECT_LE(frame.size(), 64u * 1024);
    auto decoded = p::DecodeAccountReply(frame);
    ASSERT_TRUE(decoded && decoded->ok());
    const auto& page = std::get<p::LeaderboardPage>(*decoded->message);
    ASSERT_FALSE(page.rows.empty());
    EXPECT_EQ(page.rows[0].account, "player39");  // experience writes reach the board
    EXPECT_EQ(page.rows[0].score, 139);
    EXPECT_LT(page.rows[0].nickname.size(), longName.size());
    ASSERT_TRUE(page.own);
    EXPECT_EQ(page.own->score, 100);
}

TEST_P(AccountServerTest, AnOpenConnectionIsSignedOutWhenItsTokenExpires) {
    m_server = std::make_unique<ChildServer>();
    std::string error;
    ASSERT_TRUE(m_server->Start(QuickAccountServer(m_db, {"--token-seconds", "2"}), error))
        << error;
    auto a = SignedIn("alice", nullptr, true);
    p::AccountReply pushed = a->NextPushed();
    ASSERT_TRUE(std::holds_alternative<p::SessionEnded>(pushed));
    EXPECT_EQ(std::get<p::SessionEnded>(pushed).reason, "expired");
    EXPECT_EQ(a->RefusalOf(Write("COIN", true, 5.0)), p::acc::kNotSignedIn);
}

TEST_P(AccountServerTest, TokensResumeUntilSignOutOrPasswordChange) {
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

TEST_P(AccountServerTest, TwoConnectionsOfOneAccountMergeAndHearEachOther) {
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

TEST_P(AccountServerTest, AcknowledgedWritesSurviveSigkill) {
    auto a = SignedIn("alice", nullptr, true);
    double expected = 15000;  // the starting coins
    for (int i = 1; i <= 20; ++i) {
        a->AskFor<p::ProfileWritten>(Write("COIN", true, double(i)));
        expected += i;
    }
    a->AskFor<p::AchievementUnlocked>(p::UnlockAchievement{0, "FirstGame"});
    a->AskFor<p::ProfileWritten>(Write("EXPERIENCE", true, 77.0));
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

TEST_P(AccountServerTest, NoPasswordOrTokenInTheLog) {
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

TEST_P(SqliteServerTest, ADamagedDatabaseStopsTheServerAndSaysWhatToDo) {
    for (int i = 0; i < 100; ++i)
        SignedIn("user" + std::to_string(i), nullptr, true);
    m_server->Signal(SIGTERM);
    ASSERT_TRUE(m_server->WaitExit(10));
    {
        FILE* f = std::fopen(m_db.c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fseek(f, 4096, SEEK_SET);  // page 2
        const std::string junk(4096, 'Z');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    std::string command = ServerPath() + " --port 0 --accounts " + m_db + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_EQ(out.find("listening"), std::string::npos) << out;
    EXPECT_NE(out.find(m_db), std::string::npos) << out;
    EXPECT_NE(out.find("restore it from a backup"), std::string::npos) << out;
}

TEST_P(SqliteServerTest, AStoreThatCanOnlyBeReadIsNamedAtStartAndEveryChangeIsRefused) {
    SignedIn("alice", nullptr, true);
    m_server->Signal(SIGTERM);
    ASSERT_TRUE(m_server->WaitExit(10));
    // File modes do not stop root: as root the server runs as an unprivileged user, who may
    // read the file and its folder but write neither.
    ASSERT_EQ(::chmod(m_db.c_str(), 0444), 0);
    ChildServer server;
    std::vector<std::string> launcher;
    if (::geteuid() == 0)
        launcher = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    server.Launch(launcher, true);
    std::string error;
    ASSERT_TRUE(server.Start(QuickAccountServer(m_db), error)) << error;
    EXPECT_NE(
        server.linesBefore().find("warning: the accounts database " + m_db + " can only be read"),
        std::string::npos)
        << server.linesBefore();
    AccountPeer peer(server.port());
    // Neither a wrong password nor a taken name: the store cannot take the session or the
    // account.
    EXPECT_EQ(peer.RefusalOf(p::SignIn{0, "alice", kPassword}), p::acc::kInternal);
    EXPECT_EQ(peer.RefusalOf(p::SignUp{0, "bob", kPassword}), p::acc::kInternal);
    ::chmod(m_db.c_str(), 0644);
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
