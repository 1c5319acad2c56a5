// The accounts database on a virtual clock, in a SQLite file and in a real PostgreSQL server
// alike: session expiry, the merging of profile writes, the peak coin, leaderboard order and
// ranks; then what only one of them has (a damaged file; a database server that stops, and
// nodes sharing one database), and the sign-in limiter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <thread>

#include "protocol/ProfileKeys.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/GuessGuard.h"
#include "server/accounts/Passwords.h"
#include "server/accounts/SqliteAccountStore.h"
#include "support/PostgresProcess.h"

namespace fs::server::accounts {
namespace {

namespace p = protocol;

// Drives accounts, sessions, profiles, matches, achievements and leaderboards through the
// AccountStore interface, so one test body checks each backend against the same expected values.
// The fixture gives every test a location of its own and opens m_store on it. The store reads the
// time from m_now through a lambda, so a test moves the clock by changing that member. Tests call
// Reopen when they need to know that data was persisted, not just held in memory. The checks of
// the damaged file, the location text and GuessGuard stand outside the fixture and pass in their
// own clock or times.
enum class Backend { Sqlite, Postgres };

// Becomes the last part of the test's name, as in
// Stores/AccountStoreTest.SessionsExpireAndEnd/Sqlite, so it must be unique within a suite and
// made of characters gtest accepts in names.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Open hands the store a lambda that captures this fixture, so no store may outlive it. TearDown
// closes m_store explicitly, before the files or the server it uses go away.
class AccountStoreTest : public ::testing::TestWithParam<Backend> {
  protected:
    // A fatal failure in here makes gtest skip the test body, so the tests can use m_store without
    // checking it. TearDown still runs.
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            m_postgres = std::make_unique<testing::PostgresProcess>();
            std::string error;
            ASSERT_TRUE(m_postgres->Start(error)) << error;
            ASSERT_TRUE(m_postgres->CreateDatabase("accounts", error)) << error;
            m_path = m_postgres->Uri("accounts");
        } else {
            static int made = 0;  // runs side by side never share a file
            // The process id separates runs in parallel and the counter separates tests within one
            // process, for example accounts-4711-2.sqlite.
            m_path = ::testing::TempDir() + "accounts-" + std::to_string(::getpid()) + "-" +
                     std::to_string(++made) + ".sqlite";
            // Process ids come round again, and a file left by an earlier run would bring its
            // accounts along. A missing file just makes remove fail, which is ignored.
            std::remove(m_path.c_str());
        }
        Reopen();
    }
    void TearDown() override {
        // The store must let go of its location first: the database files are deleted next, and
        // the PostgreSQL process ends when the fixture is destroyed.
        m_store.reset();
        if (GetParam() == Backend::Sqlite) {
            // In WAL mode SQLite keeps two companion files beside the database, and they can
            // remain after a test that ended badly.
            for (const char* suffix : {"", "-wal", "-shm"})
                std::remove((m_path + suffix).c_str());
        }
    }
    // Returns null after recording the failure. EXPECT is used because gtest's ASSERT macros need
    // a function returning void, so callers check the result themselves.
    std::unique_ptr<AccountStore> Open(StoreHooks hooks = {}) {
        std::string error;
        auto store = OpenAccountStore(
            m_path, [this] { return m_now; }, error, std::move(hooks));
        EXPECT_TRUE(store) << error;
        return store;
    }
    void Reopen() {
        // Closing comes first, so the new store starts from what was persisted and the two are
        // never open side by side.
        m_store.reset();
        m_store = Open();
        ASSERT_TRUE(m_store);
    }
    // On failure the test is marked failed but goes on with account 0.
    std::int64_t Create(const std::string& name) {
        bool failed = false;
        auto id = m_store->Create(name, "hash", failed);
        EXPECT_TRUE(id && !failed);
        return id.value_or(0);
    }
    // Reads one numeric profile entry. A missing key gives -1, and a key holding text or a bool
    // makes std::get throw.
    double Number(std::int64_t account, const std::string& key) {
        for (const auto& e : m_store->Profile(account)) {
            if (e.key == key)
                return std::get<double>(e.value);
        }
        return -1;
    }

    // Stays null for SQLite. Declared before m_store, so it is destroyed after it.
    std::unique_ptr<testing::PostgresProcess> m_postgres;
    // Either a file path or a connection URI. OpenAccountStore gets it unchanged in both cases.
    std::string m_path;
    // This is 08:00 UTC, so small steps forward stay within the same day. The leaderboard test
    // depends on the weekday.
    std::int64_t m_now = 1'800'000'000;  // a Friday
    std::unique_ptr<AccountStore> m_store;
};

INSTANTIATE_TEST_SUITE_P(Stores, AccountStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST_P(AccountStoreTest, NamesAreUniqueWithoutCase) {
    Create("Alice");
    bool failed = false;
    // A taken name gives no id but leaves failed false. That flag is kept for a store that could
    // not do its work, so callers can tell the two apart.
    EXPECT_FALSE(m_store->Create("alice", "h", failed));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(m_store->Find("ALICE", failed));
    // The lookup ignores case, but the result carries the spelling used at creation.
    EXPECT_EQ(m_store->Find("ALICE", failed)->name, "Alice");
    EXPECT_FALSE(m_store->Find("bob", failed));
    EXPECT_FALSE(failed);
}

TEST_P(AccountStoreTest, SessionsExpireAndEnd) {
    std::int64_t a = Create("alice");
    // The store is given just the hash of a token. HashToken derives the same hash again from the
    // text.
    NewToken t1 = MakeToken(), t2 = MakeToken();
    ASSERT_TRUE(m_store->AddSession(a, t1.hash, m_now + 100));
    ASSERT_TRUE(m_store->AddSession(a, t2.hash, m_now + 1000));
    EXPECT_EQ(HashToken(t1.text), t1.hash);
    EXPECT_TRUE(m_store->FindSession(t1.hash));
    // Expiry is exclusive: a session stored with m_now + 100 is still found at +99 and gone at
    // exactly +100.
    m_now += 100;  // the first token's last second is over
    EXPECT_FALSE(m_store->FindSession(t1.hash));
    EXPECT_TRUE(m_store->FindSession(t2.hash));
    // Ending the others keeps only the one named.
    NewToken t3 = MakeToken();
    ASSERT_TRUE(m_store->AddSession(a, t3.hash, m_now + 1000));
    ASSERT_TRUE(m_store->EndSessions(a, t3.hash));
    EXPECT_FALSE(m_store->FindSession(t2.hash));
    EXPECT_TRUE(m_store->FindSession(t3.hash));
    // Text that does not have the form of a token gives no hash at all, so there is nothing to
    // look up.
    EXPECT_FALSE(HashToken("not a token"));
    EXPECT_EQ(t1.text.size(), 64u);
}

TEST_P(AccountStoreTest, CountersAddUpLastWriteWinsPeakFollowsCoins) {
    std::int64_t a = Create("alice");
    // The rows build on each other, since all of them write to the same account. Reordering or
    // removing one changes the expected values of those after it.
    struct Step {
        const char* key;
        bool add;
        p::ProfileValue value;
        double coin, peak;  // expected afterwards (-1: not stored yet)
    };
    // A new account starts registered: 15000 coins, peak 30000.
    EXPECT_EQ(Number(a, "COIN"), 15000);
    EXPECT_EQ(Number(a, "PEAKCOIN"), 30000);
    // Coins run 15000, 15500, 16200, then 36200, which passes the peak of 30000 and lifts it.
    // Taking off 40000 leaves -3800 with the peak still at 36200.
    const Step steps[] = {
        {"COIN", true, 500.0, 15500, 30000},  // two devices' rewards both count
        {"COIN", true, 700.0, 16200, 30000},
        {"PEAKCOIN", false, 20000.0, 16200, 30000},  // a stale peak never lowers it
        {"COIN", true, 20000.0, 36200, 36200},       // merged coins raise the peak
        {"COIN", true, -40000.0, -3800, 36200},      // no clamp
    };
    std::int64_t lastSeq = 0;
    for (const Step& s : steps) {
        auto changed = m_store->Write(a, s.key, s.add, s.value);
        // Even the stale peak, which changes no stored number, must return an entry.
        ASSERT_FALSE(changed.empty()) << s.key;
        EXPECT_EQ(changed.front().key, s.key);
        EXPECT_GT(changed.front().seq, lastSeq);
        // One write can return several entries, such as COIN followed by the peak it raised. The
        // next write must be numbered above the last of them, not just the first.
        lastSeq = changed.back().seq;
        EXPECT_EQ(Number(a, "COIN"), s.coin);
        EXPECT_EQ(Number(a, "PEAKCOIN"), s.peak);
    }
    m_store->Write(a, "NICKNAME", false, std::string("first"));
    m_store->Write(a, "NICKNAME", false, std::string("second"));
    // The first false asks for a replacement instead of an addition, the second is the value
    // stored.
    m_store->Write(a, "SOUND", false, false);
    Reopen();
    std::map<std::string, p::ProfileValue> profile;
    for (auto& e : m_store->Profile(a))
        profile[e.key] = e.value;
    EXPECT_EQ(std::get<std::string>(profile["NICKNAME"]), "second");
    EXPECT_EQ(std::get<bool>(profile["SOUND"]), false);
    EXPECT_EQ(std::get<double>(profile["COIN"]), -3800);
    // Accounts do not see each other's profile.
    std::int64_t bob = Create("bob");
    EXPECT_EQ(Number(bob, "COIN"), 15000);
    for (auto& e : m_store->Profile(bob)) {
        if (e.key == "NICKNAME") {
            EXPECT_EQ(std::get<std::string>(e.value), "bob");
        }
    }
}

TEST_P(AccountStoreTest, ANumberedWriteSentAgainIsAppliedOnce) {
    std::int64_t a = Create("alice");
    bool repeated = false;
    // The device name and the number together identify a write, so a client that got no answer can
    // send it again without counting it twice.
    m_store->Write(a, "COIN", true, 100.0, "phone", 1, &repeated);
    EXPECT_FALSE(repeated);
    auto again = m_store->Write(a, "COIN", true, 100.0, "phone", 1, &repeated);
    EXPECT_TRUE(repeated);
    // A repeat still answers with the current total, 15000 + 100, so the sender learns the value
    // it missed.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(std::get<double>(again[0].value), 15100);
    m_store->Write(a, "COIN", true, 5.0, "tablet", 1, &repeated);  // another device's own numbers
    EXPECT_FALSE(repeated);
    m_store->Write(a, "COIN", true, 7.0, "phone", 2, &repeated);
    EXPECT_FALSE(repeated);
    // 15000 + 100 + 5 + 7: the repeated 100 is counted once, while number 1 from the tablet does
    // not clash with number 1 from the phone.
    EXPECT_EQ(Number(a, "COIN"), 15112);
}

TEST_P(AccountStoreTest, AServerRunMatchIsSettledOncePerAccountAndMatch) {
    std::int64_t a = Create("alice");
    std::int64_t b = Create("bob");
    // Coins, experience and whether the match was won, as the totals further down show.
    const AccountStore::MatchPayout win{1600, 900, true};
    auto first = m_store->Settle(a, "m1", win);
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.repeated);
    auto again = m_store->Settle(a, "m1", win);  // the same match once more: nothing counts
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.repeated);
    EXPECT_TRUE(again.changed.empty());
    ASSERT_TRUE(m_store->Settle(a, "m2", {200, 150, false}).ok);  // another match does
    ASSERT_TRUE(m_store->Settle(b, "m1", {800, 450, false}).ok);  // and another account
    // The totals are read from a fresh store, so they show what was persisted.
    Reopen();
    EXPECT_EQ(Number(a, "COIN"), 15000 + 1600 + 200);
    EXPECT_EQ(Number(a, "EXPERIENCE"), 900 + 150);
    EXPECT_EQ(Number(a, "WON"), 1);
    EXPECT_EQ(Number(a, "LOST"), 1);
    EXPECT_EQ(Number(b, "COIN"), 15800);
    EXPECT_EQ(Number(b, "LOST"), 1);
    auto board = m_store->Leaderboard("ExperienceLeaderboard", p::LeaderboardScope::AllTime, 10, a);
    ASSERT_TRUE(board.own);
    EXPECT_EQ(board.own->score, 1050) << "the leaderboard follows the settled experience";
}

TEST_P(AccountStoreTest, AchievementsKeepTheirFirstTime) {
    std::int64_t a = Create("alice");
    bool first = false;
    auto e1 = m_store->Unlock(a, "FirstGame", first);
    ASSERT_TRUE(e1);
    EXPECT_TRUE(first);
    // Time moves on so that a second unlock of FirstGame would show if it overwrote the first
    // time.
    m_now += 60;
    m_store->Unlock(a, "FirstWin", first);
    auto again = m_store->Unlock(a, "FirstGame", first);
    // The flag is written by each call, so here it speaks of the repeated FirstGame and not of
    // FirstWin.
    EXPECT_FALSE(first);
    EXPECT_EQ(again->unlockedAt, e1->unlockedAt);
    auto list = m_store->Achievements(a);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "FirstGame");
    EXPECT_EQ(list[1].id, "FirstWin");
    EXPECT_EQ(list[1].unlockedAt, e1->unlockedAt + 60);
}

TEST_P(AccountStoreTest, LeaderboardOrderTiesOwnRankAndScopes) {
    const std::string lb = "ExperienceLeaderboard";
    std::int64_t carol = Create("carol"), alice = Create("alice"), bob = Create("bob");
    std::int64_t dave = Create("dave");
    // Rows carry both the account name and the nickname. The cases compare the account, and the
    // check at the end the nickname.
    m_store->Write(bob, "NICKNAME", false, std::string("Bobby"));
    m_store->ReportScore(lb, carol, 900);
    m_now -= 3 * 86400;  // Tuesday of the same week
    m_store->ReportScore(lb, alice, 1200);
    m_store->ReportScore(lb, bob, 500);
    m_now -= 7 * 86400;  // the week before
    m_store->ReportScore(lb, bob, 5000);
    // Back to the starting Friday (-3 - 7 + 10 = 0), which is the day and week the scopes are
    // asked for.
    m_now += 10 * 86400;
    m_store->ReportScore(lb, alice, 100);  // a lower score keeps the best
    m_store->ReportScore(lb, carol, 1200);

    struct Case {
        p::LeaderboardScope scope;
        int top;
        // Rank, account name and score, in the order the page must list them.
        std::vector<std::tuple<int, std::string, std::int64_t>> rows;
        int ownRank;  // alice's; 0: no own row
    };
    // Equal scores share a rank and the next rank is skipped: two at 1200 are both 1 in the week
    // and bob's 500 is 3. Each scope takes the best score within its own time, so bob's 5000
    // counts for all time alone and alice has 1200 for the week but 100 for today.
    const Case cases[] = {
        {p::LeaderboardScope::AllTime,
         10,
         {{1, "bob", 5000}, {2, "alice", 1200}, {2, "carol", 1200}},
         2},
        {p::LeaderboardScope::Week,
         10,
         {{1, "alice", 1200}, {1, "carol", 1200}, {3, "bob", 500}},
         1},
        {p::LeaderboardScope::Today, 10, {{1, "carol", 1200}, {2, "alice", 100}}, 2},
        {p::LeaderboardScope::AllTime, 1, {{1, "bob", 5000}}, 2},  // own rank beyond the top
    };
    for (const Case& c : cases) {
        p::LeaderboardPage page = m_store->Leaderboard(lb, c.scope, c.top, alice);
        // Must be fatal, because the loop indexes both lists by the same position.
        ASSERT_EQ(page.rows.size(), c.rows.size()) << p::LeaderboardScopeName(c.scope);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(page.rows[i].rank, std::get<0>(c.rows[i]));
            EXPECT_EQ(page.rows[i].account, std::get<1>(c.rows[i]));
            EXPECT_EQ(page.rows[i].score, std::get<2>(c.rows[i]));
        }
        ASSERT_TRUE(page.own);
        EXPECT_EQ(page.own->rank, c.ownRank) << p::LeaderboardScopeName(c.scope);
        EXPECT_EQ(page.own->account, "alice");
    }
    EXPECT_EQ(m_store->Leaderboard(lb, p::LeaderboardScope::AllTime, 10, alice).rows[0].nickname,
              "Bobby");
    // Someone who never reported a score has no own row, rather than a row with score 0.
    EXPECT_FALSE(m_store->Leaderboard(lb, p::LeaderboardScope::AllTime, 10, dave).own);
}

TEST_P(AccountStoreTest, AnAdditionThatWouldLeaveItsRangeChangesNothing) {
    std::int64_t a = Create("alice");
    // The limits apply to the total after the addition, not to the amount added: 15000 + 90000 =
    // 105000 fits, and 10000 more would make 115000, above 110000.
    const TotalRange range{-100000, 110000};
    bool outOfRange = false;
    EXPECT_FALSE(
        m_store->Write(a, "COIN", true, 90000.0, "phone", 1, nullptr, &range, &outOfRange).empty());
    EXPECT_FALSE(outOfRange);
    EXPECT_TRUE(
        m_store->Write(a, "COIN", true, 10000.0, "phone", 2, nullptr, &range, &outOfRange).empty());
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(Number(a, "COIN"), 105000);
    // The refused write is not remembered as applied: the same number may come again.
    bool repeated = true;
    m_store->Write(a, "COIN", true, -5000.0, "phone", 2, &repeated, &range, &outOfRange);
    EXPECT_FALSE(repeated);
    EXPECT_EQ(Number(a, "COIN"), 100000);
}

// Overwrites one page of the database file with garbage.
void Scribble(const std::string& path, long page, bool last) {
    // Opens for reading and writing without truncating, so the other pages keep their content.
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // Pages are taken as 4096 bytes and counted from 1, so page 2 starts at byte 4096.
    const long at = last ? size - 4096 : (page - 1) * 4096;
    // The page must already exist. Writing past the end would lengthen the file instead of
    // damaging it.
    ASSERT_GT(size, at);
    std::fseek(f, at, SEEK_SET);
    const std::string junk(4096, '\x5a');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
}

TEST(SqliteAccountStoreTest, ADamagedDatabaseIsNeverOpenedForUse) {
    const std::string path =
        ::testing::TempDir() + "accounts-damaged-" + std::to_string(::getpid()) + ".sqlite";
    auto clock = [] { return std::int64_t{1'800'000'000}; };
    // Damages an early page in one round and the final page in the other, so a check that looks at
    // just the start of the file would not pass.
    for (bool last : {false, true}) {
        std::string error;
        auto store = SqliteAccountStore::Open(path, clock, error);
        ASSERT_TRUE(store) << error;
        bool failed = false;
        // Enough accounts to make the file grow well beyond its first pages.
        for (int i = 0; i < 200; ++i)
            store->Create("user" + std::to_string(i) + (last ? "l" : "f"), "hash", failed);
        store.reset();  // checkpoints the WAL into the file
        // The store has to be closed by now: SQLite reads a page from the WAL when it is there,
        // which would hide the damage in the main file.
        Scribble(path, 2, last);
        store = SqliteAccountStore::Open(path, clock, error);
        EXPECT_FALSE(store) << (last ? "last page" : "page 2");
        // The message has to tell an operator which file is meant and point to a backup.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("backup"), std::string::npos) << error;
        // The next round needs a new database, since the damaged one would not open.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((path + suffix).c_str());
    }
}

// What a database server adds to a file: it may stop while the node runs, and several nodes
// may share it.
class PostgresStoreTest : public AccountStoreTest {};
// Tests of the base fixture are not inherited, so this suite runs just the ones written for
// PostgresStoreTest, with the same SetUp and helpers.
INSTANTIATE_TEST_SUITE_P(Server, PostgresStoreTest, ::testing::Values(Backend::Postgres),
                         BackendName);

TEST_P(PostgresStoreTest, AStoppedServerFailsEveryCallUntilItReturns) {
    int errors = 0;
    std::vector<std::string> lines;
    // Replaces the store from SetUp with one whose hooks collect log lines and count errors.
    m_store = Open({[&](const std::string& line) { lines.push_back(line); }, [&] { ++errors; }});
    ASSERT_TRUE(m_store);
    const std::int64_t a = Create("alice");
    NewToken token = MakeToken();
    ASSERT_TRUE(m_store->AddSession(a, token.hash, m_now + 100));
    // Write number 1 succeeds before the stop. Number 2 is first tried during it and sent again
    // afterwards.
    ASSERT_FALSE(m_store->Write(a, "COIN", true, 100.0, "phone", 1).empty());

    m_postgres->Stop();
    bool failed = false;
    EXPECT_FALSE(m_store->Find("alice", failed));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(m_store->reachable());
    EXPECT_TRUE(m_store->Write(a, "COIN", true, 50.0, "phone", 2).empty());
    // Reads that fail are told apart from reads that find nothing.
    EXPECT_TRUE(m_store->Profile(a).empty());
    // Profile returns a plain list and has no failure flag, so this call is the way to tell an
    // outage from an empty profile. It speaks of the latest call, so it must be asked before the
    // next one.
    EXPECT_TRUE(m_store->lastCallFailed());
    EXPECT_FALSE(m_store->FindSession(token.hash));
    EXPECT_TRUE(m_store->lastCallFailed());
    // Find, Write, Profile and FindSession each failed once.
    EXPECT_GE(errors, 4);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("cannot be reached"), std::string::npos) << lines.front();

    // Back again: the write that failed, sent again, counts once; nothing needs reopening.
    std::string error;
    ASSERT_TRUE(m_postgres->Start(error)) << error;
    bool repeated = true;
    ASSERT_FALSE(m_store->Write(a, "COIN", true, 50.0, "phone", 2, &repeated).empty());
    // The failed attempt must not have been recorded as applied. The total of 15000 + 100 + 50
    // confirms that it counted exactly once.
    EXPECT_FALSE(repeated);
    EXPECT_TRUE(m_store->reachable());
    EXPECT_FALSE(m_store->lastCallFailed());
    EXPECT_EQ(Number(a, "COIN"), 15150);
    EXPECT_TRUE(m_store->FindSession(token.hash));
    EXPECT_NE(lines.back().find("reached again"), std::string::npos) << lines.back();

    // A restart between two calls leaves an idle connection broken: the next call still works.
    m_postgres->Stop();
    ASSERT_TRUE(m_postgres->Start(error)) << error;
    const int before = errors;
    EXPECT_TRUE(m_store->Find("alice", failed));
    EXPECT_FALSE(failed);
    // The broken connection is replaced within the call, without being reported as an error.
    EXPECT_EQ(errors, before);
}

TEST_P(PostgresStoreTest, NodesSharingTheDatabaseAddUpAndRaceForNames) {
    const std::int64_t a = Create("alice");
    constexpr int kNodes = 3, kWrites = 60;
    std::vector<std::unique_ptr<AccountStore>> nodes;
    for (int n = 0; n < kNodes; ++n) {
        // Each node is a separate store on the same database, used by one thread, so the database
        // has to settle the conflicts between them.
        nodes.push_back(Open());
        ASSERT_TRUE(nodes.back());
    }
    std::vector<std::optional<std::int64_t>> made(kNodes);
    std::vector<bool> failed(kNodes);
    std::vector<std::thread> threads;
    for (int n = 0; n < kNodes; ++n) {
        // n is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, n] {
            bool f = false;
            made[n] = nodes[n]->Create("Racer", "hash", f);
            failed[n] = f;
            for (int i = 1; i <= kWrites; ++i)
                nodes[n]->Write(a, "COIN", true, 1.0, "device" + std::to_string(n), i);
        });
    }
    for (std::thread& t : threads)
        t.join();
    int winners = 0;
    for (int n = 0; n < kNodes; ++n) {
        winners += made[n].has_value();
        // Losing the race for the name is an ordinary refusal and not a failure.
        EXPECT_FALSE(failed[n]) << "node " << n;
    }
    EXPECT_EQ(winners, 1);
    // 3 nodes with 60 writes of one coin make 15180. A read and write that were not atomic between
    // nodes would lose some of them.
    EXPECT_EQ(Number(a, "COIN"), 15000 + kNodes * kWrites);
    EXPECT_EQ(Number(a, "PEAKCOIN"), 30000);
}

TEST(AccountLocationTest, PasswordsNeverReachALogLine) {
    // A password can stand before the @ or in the query, where the key matches in any case.
    // Everything around it stays readable, a location without one is unchanged, and a file path is
    // left alone even if it looks similar.
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://fs@db:5432/accounts", "postgresql://fs@db:5432/accounts"},
        {"postgresql://fs:s3cret@db:5432/accounts", "postgresql://fs:***@db:5432/accounts"},
        {"postgres://fs:p%40ss@db/accounts?sslmode=require",
         "postgres://fs:***@db/accounts?sslmode=require"},
        {"postgresql://db/accounts?user=fs&password=s3cret&sslmode=require",
         "postgresql://db/accounts?user=fs&password=***&sslmode=require"},
        {"postgresql://db:5432/accounts?Password=s3cret",
         "postgresql://db:5432/accounts?Password=***"},
        {"/var/lib/fs:secret@x/accounts.sqlite", "/var/lib/fs:secret@x/accounts.sqlite"},  // a file
    };
    for (const auto& [given, logged] : cases) {
        EXPECT_EQ(RedactedLocation(given), logged);
        // Among these cases the PostgreSQL locations are exactly those containing "://".
        EXPECT_EQ(IsPostgresLocation(given), std::string(given).find("://") != std::string::npos);
    }
}

TEST(GuessGuardTest, WrongPasswordsSlowTheirAddressAndTheAccountNotTheOwner) {
    GuessGuard guard(1, 8, 600);  // 1 s, doubling up to 8 s; two free failures per address
    double now = 0;
    EXPECT_EQ(guard.Book("guesser", "alice", now).wait, 0);
    // The waits of one address grow with its failures: 1, 2, 4, 8, 8 s.
    const double waits[] = {1, 2, 4, 8, 8};
    for (double wait : waits) {
        guard.Failed("guesser", "alice", now);
        GuessGuard::Booking b = guard.Book("guesser", "alice", now);
        EXPECT_TRUE(b.booked);
        EXPECT_DOUBLE_EQ(b.wait, wait);
        // Moves to the moment the booked attempt may run, so the next failure happens there and
        // waits do not pile up on each other.
        now += b.wait;
    }
    // A second attempt booked behind one that waits the longest is refused, with the time to
    // try again.
    GuessGuard::Booking over = guard.Book("guesser", "alice", now);
    ASSERT_TRUE(over.booked);
    over = guard.Book("guesser", "alice", now);
    EXPECT_FALSE(over.booked);
    EXPECT_GT(over.wait, 0);
    // The owner, from an address that has not been guessing, is not held back at all.
    EXPECT_EQ(guard.Book("owner", "alice", now).wait, 0);
    // Another address that has been guessing (elsewhere) waits in the account's line once past
    // its free failures; before, it does not.
    guard.Failed("second", "bob", now);
    guard.Failed("second", "bob", now);
    // Two failures against bob are still free. Asking 10 s later is beyond the 8 s cap on a wait,
    // counted from those failures.
    EXPECT_EQ(guard.Book("second", "alice", now + 10).wait, 0);
    guard.Failed("second", "bob", now);
    EXPECT_GT(guard.Book("second", "alice", now + 10).wait, 0);
    // The right password clears the account's line.
    guard.Succeeded("alice");
    // 100 s is well short of the 600 s forget time, so the empty line here does not come from
    // forgetting.
    EXPECT_EQ(guard.Book("second", "alice", now + 100).wait, 0);
    // Everything is forgotten after the forget time without failures.
    now += 10000;
    EXPECT_EQ(guard.Book("guesser", "alice", now).wait, 0);
    EXPECT_EQ(guard.Book("second", "alice", now).wait, 0);
}

}  // namespace
}  // namespace fs::server::accounts
