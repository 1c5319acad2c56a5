#include "platform/local/SqliteCloudStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "platform/local/SqliteBusy.h"
#include "platform_local/StoreLock.h"
#include "platform_local/TempDir.h"

namespace fs {
namespace {

using test::TempDir;

// A scene whose main-thread queue receives the store's notifications, and what they said.
class SqliteCloudStoreTest : public ::testing::Test {
  protected:
    std::unique_ptr<SqliteCloudStore> Make(bool failInitialise = false, double pollInterval = 0) {
        return std::make_unique<SqliteCloudStore>(
            SqliteCloudStore::Options{path, failInitialise, pollInterval},
            [this](std::function<void()> task) { scene.Post(std::move(task)); });
    }
    // Subscribes to both notifications of `store`.
    void Watch(SqliteCloudStore& store) {
        store.initialised.Subscribe([this](bool ok) { initialised = ok; });
        store.changedElsewhere.Subscribe(
            [this](CloudChangeReason reason, const CloudKeyValueStore::ChangedKeys& keys) {
                ++changes;
                lastReason = reason;
                lastKeys = keys;
            });
    }
    // Initialises `store` and runs the frame that brings its answer.
    bool InitialiseNow(SqliteCloudStore& store) {
        store.Initialise();
        driver.Step(0);
        return initialised.value_or(false);
    }

    TempDir dir;
    std::string path = SqliteCloudStore::PathFor(dir.path(), "local");
    Scene scene;
    HeadlessDriver driver{scene};
    std::optional<bool> initialised;
    int changes = 0;
    CloudChangeReason lastReason = CloudChangeReason::AccountChange;
    CloudKeyValueStore::ChangedKeys lastKeys;
};

TEST_F(SqliteCloudStoreTest, ValuesKeepTheirTypeAndSurviveReopening) {
    const std::string hostile = "COIN'); DROP TABLE kv; --";
    {
        auto store = Make();
        Watch(*store);
        ASSERT_TRUE(InitialiseNow(*store));
        EXPECT_FALSE(store->GetBool("REGISTER"));
        EXPECT_EQ(store->GetDouble("COIN"), 0);
        EXPECT_EQ(store->GetString("NICKNAME"), "");
        store->SetBool("REGISTER", true);
        store->SetDouble("COIN", -1500.5);
        store->SetString("NICKNAME", "Ada \"the\" 'player'");
        store->SetString(hostile, "kept");
    }
    auto reopened = Make();  // a new process in effect: a new connection to the file
    EXPECT_TRUE(reopened->GetBool("REGISTER"));
    EXPECT_EQ(reopened->GetDouble("COIN"), -1500.5);
    EXPECT_EQ(reopened->GetString("NICKNAME"), "Ada \"the\" 'player'");
    EXPECT_EQ(reopened->GetString(hostile), "kept");
    // A key read with another type than it was written reads as never written.
    EXPECT_EQ(reopened->GetDouble("NICKNAME"), 0);
    EXPECT_EQ(reopened->GetString("COIN"), "");
    EXPECT_FALSE(reopened->GetBool("COIN"));
}

TEST_F(SqliteCloudStoreTest, InitialisationIsAnsweredOnALaterFrame) {
    auto store = Make();
    Watch(*store);
    store->Initialise();
    EXPECT_FALSE(initialised.has_value()) << "answered inside the call";
    driver.Step(0);
    EXPECT_EQ(initialised, true);
}

TEST_F(SqliteCloudStoreTest, FailureSwitchFailsInitialisation) {
    auto store = Make(/*failInitialise=*/true);
    Watch(*store);
    EXPECT_FALSE(InitialiseNow(*store));
    EXPECT_EQ(initialised, false);
}

// The files the store was set aside as (without their -wal and -shm companions).
std::vector<std::string> SetAsideFiles(const std::string& storePath) {
    std::vector<std::string> names;
    std::filesystem::path store(storePath);
    for (const auto& e : std::filesystem::directory_iterator(store.parent_path())) {
        std::string name = e.path().filename().string();
        if (name.rfind(store.filename().string() + ".damaged-", 0) == 0 &&
            !name.ends_with("-wal") && !name.ends_with("-shm"))
            names.push_back(e.path().string());
    }
    return names;
}

// A profile of many rows whose second page is then overwritten: the header and the table list
// still read, the values do not.
std::string ProfileWithADamagedPage(const std::string& path, PostToMain post) {
    {
        SqliteCloudStore store({path, false, 0}, post);
        store.Initialise();
        store.SetBool("REGISTER", true);
        for (int i = 0; i < 200; ++i)
            store.SetString("KEY" + std::to_string(i), std::string(100, 'x'));
    }
    std::string bytes = test::ReadBytes(path);
    EXPECT_GT(bytes.size(), 3u * 4096);
    for (std::size_t i = 4096; i < 2 * 4096; ++i)
        bytes[i] = static_cast<char>(0xA5 ^ i);
    test::WriteBytes(path, bytes);
    return bytes;
}

TEST_F(SqliteCloudStoreTest, UnreadableFilesAreSetAsideWholeAndNothingReplacesThem) {
    struct Case {
        const char* name;
        std::function<std::string()> make;  // writes the file, returns its bytes
    };
    const Case cases[] = {
        {"empty file",
         [&] {
             test::WriteBytes(path, "");
             return std::string();
         }},
        {"not a database",
         [&] {
             std::string garbage(4096, '\x5a');
             test::WriteBytes(path, garbage);
             return garbage;
         }},
        {"damaged page",
         [&] {
             return ProfileWithADamagedPage(
                 path, [this](std::function<void()> t) { scene.Post(std::move(t)); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string bytes = c.make();
        initialised.reset();
        auto store = Make();
        Watch(*store);
        EXPECT_FALSE(InitialiseNow(*store));
        ASSERT_TRUE(store->Damage().damaged);
        std::vector<std::string> aside = SetAsideFiles(path);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(store->Damage().keptAs, aside[0]);
        EXPECT_EQ(test::ReadBytes(aside[0]), bytes);
        // Nothing is created, read or written in its place until the player chooses.
        store->SetDouble("COIN", 1);
        EXPECT_FALSE(store->GetBool("REGISTER"));
        EXPECT_FALSE(std::filesystem::exists(path));

        initialised.reset();
        store->InitialiseAfresh();
        driver.Step(0);
        EXPECT_EQ(initialised, true);
        EXPECT_FALSE(store->Damage().damaged);
        EXPECT_FALSE(store->GetBool("REGISTER"));
        store->SetDouble("COIN", 2);
        EXPECT_EQ(store->GetDouble("COIN"), 2);
        EXPECT_EQ(SetAsideFiles(path).size(), 1u);
    }
}

TEST_F(SqliteCloudStoreTest, ASoundStoreIsNotSetAside) {
    {
        auto store = Make();
        Watch(*store);
        EXPECT_TRUE(InitialiseNow(*store));
        store->SetDouble("COIN", 7);
    }
    initialised.reset();
    auto store = Make();
    Watch(*store);
    EXPECT_TRUE(InitialiseNow(*store));
    EXPECT_EQ(store->GetDouble("COIN"), 7);
    EXPECT_TRUE(SetAsideFiles(path).empty());
}

// A profile of 42,000 coins that another program keeps locked.
class LockedProfileTest : public SqliteCloudStoreTest {
  protected:
    void SetUp() override {
        auto store = Make();
        Watch(*store);
        ASSERT_TRUE(InitialiseNow(*store));
        store->SetBool("REGISTER", true);
        store->SetDouble("COIN", 42000);
        store.reset();
        initialised.reset();
        lock = std::make_unique<test::StoreLock>(path);
        ASSERT_TRUE(lock->held());
    }
    void TearDown() override {
        SetStoreBusyLimitForTests(0);
        SetStoreBusyObserverForTests(nullptr);
    }
    std::unique_ptr<test::StoreLock> lock;
};

TEST_F(LockedProfileTest, ALockHeldPastTheWaitIsNotDamageAndTheProfileLoadsOnceLetGo) {
    SetStoreBusyLimitForTests(20);  // the lock outlasts any wait: no need to wait long for it
    auto store = Make();
    Watch(*store);
    EXPECT_FALSE(InitialiseNow(*store));
    EXPECT_TRUE(store->Damage().busy);
    EXPECT_FALSE(store->Damage().damaged);
    EXPECT_TRUE(SetAsideFiles(path).empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(store->PollNow(), 0);  // still held: nothing happens
    driver.Step(0);
    EXPECT_EQ(initialised, false);

    lock->Release();
    initialised.reset();
    store->PollNow();  // the change check finds the file free and initialises again
    driver.Step(0);    // that Initialise
    driver.Step(0);    // its answer
    EXPECT_EQ(initialised, true);
    EXPECT_FALSE(store->Damage().busy);
    EXPECT_TRUE(store->GetBool("REGISTER"));
    EXPECT_EQ(store->GetDouble("COIN"), 42000);
}

TEST_F(LockedProfileTest, TheStoreWaitsForALockLetGoWhileItWaits) {
    int waits = 0;
    SetStoreBusyObserverForTests([&] {
        if (++waits == 1)
            lock->Release();  // the other program finishes while this one waits
    });
    auto store = Make();
    Watch(*store);
    EXPECT_TRUE(InitialiseNow(*store));
    EXPECT_GE(waits, 1);
    EXPECT_EQ(store->GetDouble("COIN"), 42000);
    EXPECT_TRUE(SetAsideFiles(path).empty());
}

TEST_F(SqliteCloudStoreTest, WritesBetweenBeginAndEndAreKeptTogether) {
    auto store = Make();
    Watch(*store);
    ASSERT_TRUE(InitialiseNow(*store));
    auto reader = Make();  // another connection sees nothing before the end
    store->BeginWrites();
    store->SetDouble("COIN", 1);
    store->BeginWrites();  // nested: joins the outer one
    store->SetDouble("WON", 1);
    EXPECT_TRUE(store->EndWrites());
    EXPECT_EQ(store->GetDouble("COIN"), 1);
    EXPECT_EQ(reader->GetDouble("COIN"), 0);
    EXPECT_TRUE(store->EndWrites());
    EXPECT_EQ(reader->GetDouble("COIN"), 1);
    EXPECT_EQ(reader->GetDouble("WON"), 1);
}

TEST_F(SqliteCloudStoreTest, DamagedFileIsAnErrorForReadAllAndAFileWithoutItsTableIsEmpty) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<std::pair<std::string, SqliteCloudStore::Value>> values;
    std::string error;
    for (bool emptyFile : {true, false}) {
        if (emptyFile) {
            test::WriteBytes(path, "");
        } else {  // a database that holds no table yet
            test::WriteBytes(path, "");
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA user_version=1;", nullptr, nullptr,
                         nullptr);
            sqlite3_close(db);
        }
        EXPECT_TRUE(SqliteCloudStore::ReadAll(path, &values, &error)) << error;
        EXPECT_TRUE(values.empty());
    }
    test::WriteBytes(path, std::string(4096, '\x5a'));
    EXPECT_FALSE(SqliteCloudStore::ReadAll(path, &values, &error));
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
}

TEST_F(SqliteCloudStoreTest, ReadAllOfAMissingStoreIsEmptyAndCreatesNothing) {
    std::vector<std::pair<std::string, SqliteCloudStore::Value>> values{{"x", true}};
    std::string error;
    EXPECT_TRUE(SqliteCloudStore::ReadAll(path, &values, &error)) << error;
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SqliteCloudStoreTest, AccountNamesCannotLeaveTheStoreFolder) {
    EXPECT_EQ(SqliteCloudStore::PathFor("/d", "local"), "/d/cloud/local.sqlite");
    EXPECT_EQ(SqliteCloudStore::PathFor("/d", "../x y"), "/d/cloud/%2E%2E%2Fx%20y.sqlite");
    EXPECT_EQ(SqliteCloudStore::PathFor("/d", ""), "/d/cloud/%.sqlite");
}

// Two instances on one account's file stand for two devices (or processes) of the account.
TEST_F(SqliteCloudStoreTest, WritesOfAnotherInstanceAreReportedAsChangedElsewhere) {
    auto here = Make();
    Watch(*here);
    ASSERT_TRUE(InitialiseNow(*here));
    auto other = Make();
    other->Initialise();
    driver.Step(0);

    here->SetDouble("WON", 3);  // this instance's own write is never reported to itself
    other->SetDouble("COIN", 1);
    other->SetString("NICKNAME", "Other");
    other->SetDouble("COIN", 2);
    EXPECT_EQ(here->PollNow(), 2);
    EXPECT_EQ(changes, 0) << "reported inside the call";
    driver.Step(0);
    ASSERT_EQ(changes, 1);
    EXPECT_EQ(lastReason, CloudChangeReason::FromServer);
    EXPECT_EQ(lastKeys, (std::vector<std::string>{"NICKNAME", "COIN"}));  // latest write last
    EXPECT_EQ(here->GetDouble("COIN"), 2);

    EXPECT_EQ(here->PollNow(), 0) << "a change is reported once";
    EXPECT_EQ(other->PollNow(), 1) << "the other instance sees this one's write";
    // A key rewritten here after the other's write is this instance's latest: not reported.
    other->SetDouble("LOST", 1);
    here->SetDouble("LOST", 2);
    EXPECT_EQ(here->PollNow(), 0);
}

// The background check, with a real second instance writing: the only test here that waits
// on the wall clock, bounded, with a short check interval.
TEST_F(SqliteCloudStoreTest, BackgroundCheckDeliversOnTheMainThread) {
    auto here = Make(false, /*pollInterval=*/0.02);
    Watch(*here);
    ASSERT_TRUE(InitialiseNow(*here));
    auto other = Make();
    other->SetDouble("COIN", 42);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (changes == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        driver.Step(0);
    }
    ASSERT_EQ(changes, 1);
    EXPECT_EQ(lastKeys, (std::vector<std::string>{"COIN"}));
}

}  // namespace
}  // namespace fs
