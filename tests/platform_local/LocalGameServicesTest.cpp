#include "platform/local/LocalGameServices.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "platform_local/TempDir.h"

namespace fs {
namespace {

struct Result {
    // Tells a refusal from an answer that has not come yet, as success is false in both cases.
    bool called = false;
    bool success = false;
    ErrorText error;
};

class LocalGameServicesTest : public ::testing::Test {
  protected:
    std::unique_ptr<LocalGameServices> Make(const std::string& account, bool unavailable = false,
                                            bool signInFails = false) {
        LocalGameServices::Options o;
        // The same file for each service of a test, so only the account name separates their data.
        o.path = dir.File("gameservices.sqlite");
        o.account = account;
        o.alias = account + " alias";
        o.unavailable = unavailable;
        o.signInFails = signInFails;
        return std::make_unique<LocalGameServices>(
            o, [this](std::function<void()> task) { scene.Post(std::move(task)); });
    }
    // The callback holds a reference, so the Result must still exist when the frame that delivers
    // the answer runs.
    static GameServices::Done Into(Result& r) {
        return [&r](bool ok, const ErrorText& error) { r = {true, ok, error}; };
    }
    Result SignIn(LocalGameServices& games) {
        Result r;
        games.Authenticate(Into(r));
        // The answer must never arrive inside the call; the zero-length step below runs the posted
        // task that brings it.
        EXPECT_FALSE(r.called) << "completed inside the call";
        driver.Step(0);
        return r;
    }

    // The services are locals of the test bodies, so they are gone before this folder is
    // destroyed, and before the scene their posting lambda reaches through this.
    test::TempDir dir;
    Scene scene;
    HeadlessDriver driver{scene};
};

TEST_F(LocalGameServicesTest, FailureSwitchesRefuseSignIn) {
    struct Case {
        bool unavailable, signInFails;
        const char* error;
    };
    for (Case c : {Case{true, false, "game services are not available"},
                   Case{false, true, "sign-in refused"}}) {
        auto games = Make("local", c.unavailable, c.signInFails);
        // A refused sign-in still leaves the services available; only the unavailable switch turns
        // this off.
        EXPECT_EQ(games->IsAvailable(), !c.unavailable);
        Result r = SignIn(*games);
        EXPECT_TRUE(r.called);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(games->IsAuthenticated());
        EXPECT_EQ(games->LocalPlayerAlias(), "");
    }
}

TEST_F(LocalGameServicesTest, SignedInPlayerHasAliasNoFriendsAndScreensCloseAtOnce) {
    auto games = Make("ada");
    Result before;
    // A call made before sign-in is still answered, with an error, so the caller is not left
    // waiting.
    games->ReportScore("ExperienceLeaderboard", 5, Into(before));
    driver.Step(0);
    EXPECT_FALSE(before.success);
    EXPECT_EQ(before.error, "not signed in");

    Result r = SignIn(*games);
    EXPECT_TRUE(r.success);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_TRUE(games->IsAuthenticated());
    EXPECT_EQ(games->LocalPlayerAlias(), "ada alias");

    std::optional<std::vector<GameFriend>> friends;
    int closed = 0;
    games->LoadFriends([&](const auto& list, const ErrorText&) { friends = list; });
    // A close without error adds 1 and one with an error adds 100, so the total of 2 below means
    // that both screens closed cleanly.
    games->ShowAchievements([&](const ErrorText& e) { closed += e ? 100 : 1; });
    games->ShowLeaderboard("ExperienceLeaderboard", LeaderboardTimeScope::AllTime,
                           [&](const ErrorText& e) { closed += e ? 100 : 1; });
    EXPECT_EQ(closed, 0);
    driver.Step(0);
    ASSERT_TRUE(friends.has_value());
    EXPECT_TRUE(friends->empty());
    EXPECT_EQ(closed, 2);
}

TEST_F(LocalGameServicesTest, AchievementUnlocksOnceAtCompletionAndStaysUnlocked) {
    std::int64_t firstTime = 0;
    {
        auto games = Make("ada");
        SignIn(*games);
        Result partial, full, again;
        // Half progress succeeds but unlocks nothing. The second report of 100 also succeeds, yet
        // the list keeps a single entry.
        games->ReportProgress("FirstWin", 50, Into(partial));
        EXPECT_TRUE(games->UnlockedAchievements().empty());
        games->ReportProgress("FirstWin", 100, Into(full));
        games->ReportProgress("FirstWin", 100, Into(again));
        driver.Step(0);
        EXPECT_TRUE(partial.success && full.success && again.success);
        auto unlocked = games->UnlockedAchievements();
        ASSERT_EQ(unlocked.size(), 1u);
        EXPECT_EQ(unlocked[0].id, "FirstWin");
        EXPECT_GT(unlocked[0].unlockedAt, 0);
        firstTime = unlocked[0].unlockedAt;
    }
    // A new service on the same file finds the earlier unlock, and reporting it again must not
    // move its time.
    auto games = Make("ada");
    SignIn(*games);
    Result r;
    games->ReportProgress("FirstWin", 100, Into(r));
    auto unlocked = games->UnlockedAchievements();
    ASSERT_EQ(unlocked.size(), 1u);
    EXPECT_EQ(unlocked[0].unlockedAt, firstTime);
    EXPECT_TRUE(Make("bob")->UnlockedAchievements().empty());
}

TEST_F(LocalGameServicesTest, LeaderboardRanksEveryLocalAccountByBestScore) {
    auto ada = Make("ada");
    auto bob = Make("bob");
    SignIn(*ada);
    SignIn(*bob);
    // Shared by all four reports, so after the step it shows only the answer delivered last.
    Result r;
    // Ada's 700 replaces her 0, while bob's 100 does not replace his 900. The ranking, asked for
    // through ada, therefore lists bob with 900 first and ada with 700 second.
    ada->ReportScore("ExperienceLeaderboard", 0, Into(r));
    ada->ReportScore("ExperienceLeaderboard", 700, Into(r));
    bob->ReportScore("ExperienceLeaderboard", 900, Into(r));
    bob->ReportScore("ExperienceLeaderboard", 100, Into(r));  // lower: the best stays
    driver.Step(0);
    EXPECT_TRUE(r.success);
    auto ranking = ada->Ranking("ExperienceLeaderboard");
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].account, "bob");
    EXPECT_EQ(ranking[0].alias, "bob alias");
    EXPECT_EQ(ranking[0].score, 900);
    EXPECT_EQ(ranking[1].account, "ada");
    EXPECT_EQ(ranking[1].score, 700);
}

}  // namespace
}  // namespace fs
