/*
 * Checks the order and grouping of the writes CloudService makes to its store, and the coin sums
 * they leave. A recording store notes each key, with brackets for the start and end of a group,
 * and passes the call on, so both the sequence and the stored values can be read back. SetUp
 * registers a new profile on the in-memory store, and the tests start from there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "platform/local/SqliteCloudStore.h"
#include "profile/CloudService.h"

namespace fs {
namespace {

// The in-memory store, recording every write and where each group of writes begins and ends.
class RecordingStore : public SqliteCloudStore {
  public:
    // Takes the pointer by reference because the store is built before the scene: it is read when
    // a task is posted, by which time it is set.
    explicit RecordingStore(Scene*& scene)
        : SqliteCloudStore({kInMemory, false, 0},
                           [&scene](std::function<void()> t) { scene->Post(std::move(t)); }) {}
    void SetBool(const std::string& k, bool v) override {
        events.push_back(k);
        SqliteCloudStore::SetBool(k, v);
    }
    void SetDouble(const std::string& k, double v) override {
        events.push_back(k);
        SqliteCloudStore::SetDouble(k, v);
    }
    void SetString(const std::string& k, const std::string& v) override {
        events.push_back(k);
        SqliteCloudStore::SetString(k, v);
    }
    void BeginWrites() override {
        events.push_back("(");
        SqliteCloudStore::BeginWrites();
    }
    bool EndWrites() override {
        // Noted before the result is known, so the bracket shows that the group was ended, not
        // that it was stored.
        events.push_back(")");
        return SqliteCloudStore::EndWrites();
    }
    std::vector<std::string> events;
};

class MatchJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cache is static and would carry one test's profile into the next.
        CloudService::ResetCache();
        SceneObject* o = scene->CreateObject("Profile");
        cloud = o->AddComponentWith<CloudService>([this](CloudService& c) { c.m_store = &store; });
        cloud->Initialise();
        driver.Step(0);
        ASSERT_TRUE(CloudService::m_loaded);
    }
    void TearDown() override { CloudService::ResetCache(); }

    // The store outlives the scene, whose managers hold it.
    Scene* scenePtr = nullptr;
    RecordingStore store{scenePtr};
    std::unique_ptr<Scene> scene = MakeScene();
    HeadlessDriver driver{*scene};
    CloudService* cloud = nullptr;

  private:
    // Sets scenePtr while `scene` is being initialised, so scenePtr has to be declared before it;
    // otherwise its own nullptr initialiser would run later and wipe the value.
    std::unique_ptr<Scene> MakeScene() {
        auto s = std::make_unique<Scene>();
        scenePtr = s.get();
        return s;
    }
};

TEST_F(MatchJournalTest, RegistrationWritesEveryKeyInOneGroup) {
    // The events are not cleared after SetUp, so these are all the writes since the start.
    // REGISTER comes after the other values.
    const std::vector<std::string> expected{
        "(",     "AVATAR",  "NICKNAME",   "EXPERIENCE", "COIN",     "PEAKCOIN",
        "WON",   "LOST",    "PEAKCOIN",   "PEAKHAND",   "COUNTRY",  "SOUND",
        "AUDIO", "VIBRATE", "GAMEINVITE", "SPEED",      "REGISTER", ")"};
    EXPECT_EQ(store.events, expected);
}

TEST_F(MatchJournalTest, FeeAndSettlementAreEachOneGroupAndAMatchSettlesOnce) {
    store.events.clear();
    cloud->TakeMatchFee(1500);
    EXPECT_EQ(store.events, (std::vector<std::string>{"(", "COIN", "FEESPAID", "MATCHFEE", ")"}));
    // Registration gave 15000 coins, and 15000 - 1500 = 13500.
    EXPECT_EQ(CloudService::GetCoin(), 13500);
    EXPECT_EQ(store.GetDouble("MATCHFEE"), 1);

    store.events.clear();
    EXPECT_TRUE(cloud->SettleMatch(4000, false, 640, true));
    EXPECT_EQ(store.events, (std::vector<std::string>{"(", "COIN", "LOST", "EXPERIENCE", "PAIDOUT",
                                                      "MATCHSETTLED", ")"}));
    EXPECT_EQ(CloudService::GetCoin(), 17500);
    EXPECT_EQ(store.GetDouble("MATCHSETTLED"), 1);
    EXPECT_EQ(store.GetDouble("PAIDOUT"), 4000);

    // The same settlement again, or one without a fee: nothing changes.
    store.events.clear();
    // One fee and one settlement are journalled by now, so no fee is left to settle.
    EXPECT_FALSE(cloud->SettleMatch(4000, false, 640, true));
    EXPECT_TRUE(store.events.empty());
    EXPECT_EQ(CloudService::GetCoin(), 17500);
    EXPECT_EQ(CloudService::GetLost(), 1);

    // A mode without a journalled fee settles as it comes, leaving the journal alone.
    EXPECT_TRUE(cloud->SettleMatch(100, true, 10, false));
    // 17500 + 100 = 17600, while PAIDOUT stays at 4000: these coins are not part of the journal's
    // sum.
    EXPECT_EQ(CloudService::GetCoin(), 17600);
    EXPECT_EQ(store.GetDouble("PAIDOUT"), 4000);
}

}  // namespace
}  // namespace fs
