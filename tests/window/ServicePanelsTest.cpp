/*
 * Drives the achievements and leaderboard panels through a whole in-memory session, with no
 * window. Each test reports a result to the local game services, steps the driver, presses the
 * menu's button through UIManager and then reads the rows of the panel that opened. The rows are
 * judged by their label text and picture colour, as a player would see them.
 */
#include <gtest/gtest.h>

#include "app/GameSession.h"
#include "app/ServicePanels.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"

namespace fs {
namespace {

class ServiceScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        // CloudService keeps static state, such as the nickname, so it is reset before and after
        // each test to keep one from leaking into the next.
        CloudService::ResetCache();
        session = GameSession::OpenInMemory();
        panels = std::make_unique<ServicePanels>(session->scene(), session->localGameServices(),
                                                 "local");
        session->Load(nullptr, nullptr, nullptr, panels.get());
        // A fatal failure here makes gtest skip the test body, so the tests can count on the menu
        // being up.
        ASSERT_TRUE(session->driver().RunUntil(GameSession::AtMainMenu, 60));
    }
    void TearDown() override {
        // The session was given a raw pointer to the panels, so it goes first while they still
        // exist.
        session.reset();
        CloudService::ResetCache();
    }
    // The label texts of a panel's rows, and which are marked.
    static std::vector<std::pair<std::string, bool>> Rows(SceneObject* panel, const char* prefix) {
        std::vector<std::pair<std::string, bool>> out;
        for (int i = 0; i < panel->childCount(); ++i) {
            SceneObject* row = panel->GetChild(i);
            if (!row->name().starts_with(prefix))
                continue;
            // A row counts as marked when its picture's green is under 0.7: 0.6 is marked, 0.7 is
            // not.
            out.push_back({row->GetChild(0)->GetComponent<Text>()->text,
                           row->GetComponent<Image>()->color.g < 0.7f});
        }
        return out;
    }
    std::unique_ptr<GameSession> session;
    std::unique_ptr<ServicePanels> panels;
};

TEST_F(ServiceScreens, AchievementsMarkTheUnlockedOnes) {
    session->localGameServices().ReportProgress("FirstGame", 100, [](bool, const ErrorText&) {});
    session->driver().Step(0);
    UIManager::m_instance->AchievementsButton();
    ASSERT_TRUE(panels->openPanel());
    auto rows = Rows(panels->openPanel(), "Achievement");
    ASSERT_GT(rows.size(), 10u);
    int marked = 0;
    for (const auto& [text, isMarked] : rows) {
        if (text == "* First Game") {
            ++marked;
            EXPECT_TRUE(isMarked);
        } else {
            EXPECT_FALSE(text.starts_with("* ")) << text;
        }
    }
    // Catches a missing or doubled row, which the loop alone would let pass.
    EXPECT_EQ(marked, 1);
    panels->Close();
    session->driver().Step(0);
    EXPECT_FALSE(panels->openPanel());
    EXPECT_EQ(session->scene().Find("AchievementsPanel"), nullptr);
}

TEST_F(ServiceScreens, LeaderboardHighlightsThePlayersRow) {
    session->localGameServices().ReportScore("ExperienceLeaderboard", 4200,
                                             [](bool, const ErrorText&) {});
    session->driver().Step(0);
    UIManager::m_instance->LeaderboardButton();
    ASSERT_TRUE(panels->openPanel());
    auto rows = Rows(panels->openPanel(), "Rank");
    // One score was reported in a fresh session, so one row is expected.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].first.ends_with("4200"));
    // The player's nickname, not the account's alias.
    EXPECT_NE(rows[0].first.find(CloudService::m_nickname), std::string::npos) << rows[0].first;
    EXPECT_TRUE(rows[0].second);
}

}  // namespace
}  // namespace fs
