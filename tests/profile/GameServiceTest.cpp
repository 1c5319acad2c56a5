/*
 * Checks what GameService logs when its game services answer, and what becomes of a second
 * GameService in the same scene. The scripted answers are posted to the scene, so a test sets the
 * outcome first, makes the call, and steps the driver one frame before it reads the log. The
 * fixture has already run a first frame and emptied the log, which is why the expected lines can
 * be compared whole.
 */
#include "profile/GameService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "profile/ScriptedScene.h"

namespace fs {
namespace {

using test::ScriptedSceneTest;
using Lines = std::vector<std::string>;

// Each completion's log lines, by outcome; a missing error text prints "NULL", an empty one
// nothing.
TEST_F(ScriptedSceneTest, CompletionsLogTheirOutcome) {
    struct Case {
        const char* name;
        bool success;
        ErrorText error;
        std::function<void(GameService&)> call;
        Lines lines;
    };
    auto score = [](GameService& g) { g.ReportScoreWithGlobalID(1234); };
    auto progress = [](GameService& g) { g.ReportProgressWithGlobalID("FirstWin", 100); };
    auto achievementsUi = [](GameService& g) { g.ShowAchievementsUI(); };
    auto leaderboardUi = [](GameService& g) { g.ShowLeaderboardUI(); };
    // Closing a view answers with an error text only, so `success` has no bearing on the last four
    // cases. The achievements view adds an error line just when there is an error, while the
    // leaderboard view logs one even for a missing error, as NULL.
    const std::vector<Case> cases{
        {"score ok", true, std::nullopt, score, {"New score= 1234."}},
        {"score failed", false, std::nullopt, score, {"Error= NULL."}},
        {"progress ok",
         true,
         std::nullopt,
         progress,
         {"Request to report progress of achievement with GID= FirstWin finished successfully.",
          "Percentage completed= 100."}},
        {"progress failed",
         false,
         "",
         progress,
         {"Request to report progress of achievement with GID= FirstWin failed.", "Error= ."}},
        {"achievements closed",
         true,
         std::nullopt,
         achievementsUi,
         {"Achievements view dismissed."}},
        {"achievements error",
         true,
         "gone",
         achievementsUi,
         {"Achievements view dismissed.", "Error= gone."}},
        {"leaderboard closed",
         true,
         std::nullopt,
         leaderboardUi,
         {"Leaderboard view dismissed.", "Error= NULL."}},
        {"leaderboard error",
         true,
         "x",
         leaderboardUi,
         {"Leaderboard view dismissed.", "Error= x."}},
    };
    for (const Case& c : cases) {
        games.success = c.success;
        games.error = c.error;
        // The cases share one service and one log, so the lines of the case before must go.
        log.Clear();
        c.call(*service);
        EXPECT_TRUE(log.Texts().empty()) << c.name << ": logged inside the call";
        // Runs the posted answer, and with it the completion that logs.
        driver.Step(0);
        EXPECT_EQ(log.Texts(), c.lines) << c.name;
    }
}

TEST_F(ScriptedSceneTest, FriendsAreLoggedOneLineEach) {
    games.friends = std::vector<GameFriend>{{"Bo", "id-1"}, {"Cy", "id-2"}};
    service->LoadFriends();
    driver.Step(0);
    EXPECT_EQ(log.Texts(), (Lines{"Succesfully loaded user friends.", "Name : Bo, Id : id-1",
                                  "Name : Cy, Id : id-2"}));
    log.Clear();
    // With no list the answer counts as a failure, and the error text ends the logged line.
    games.friends.reset();
    games.error = "offline";
    service->LoadFriends();
    driver.Step(0);
    EXPECT_EQ(log.Texts(), (Lines{"Failed to load user friends with error offline"}));
}

TEST_F(ScriptedSceneTest, ACopyMadeByAReloadDestroysItself) {
    SceneObject* copyObject = scene.CreateObject("GameService");
    GameService* copy =
        copyObject->AddComponentWith<GameService>([&](GameService& g) { g.m_services = &games; });
    // The copy is known as one at once, before a frame has run.
    EXPECT_TRUE(copy->isDuplicate());
    EXPECT_EQ(GameService::m_instance, service);
    driver.Step(0);
    EXPECT_FALSE(log.Contains("!!! GameService Start")) << "the copy ran the sign-in";
    // The copy's object made a third root, so two means that the whole object went, not just its
    // component.
    EXPECT_EQ(scene.rootCount(), 2);  // the first GameService and the managers
    EXPECT_EQ(GameService::m_instance, service);
    EXPECT_TRUE(service->object().SurvivesReload());
}

}  // namespace
}  // namespace fs
