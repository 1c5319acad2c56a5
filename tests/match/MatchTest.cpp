#include "match/MatchFixture.h"

#include "rules/MatchSettlement.h"
#include "screens/MainMenuScreen.h"
#include "screens/MenuPanels.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "seats/PlayerAI.h"

namespace fs {
namespace {

using OfflineMatch = test::MatchFixture;

constexpr double kTick = 0.011;  // frames of 10 ms see each moment within this

TEST_F(OfflineMatch, FirstHandTimeline) {
    CloudService::m_instance->SetGameSpeed(2);
    const double start = now();
    ui().PlayNowButton();

    // The fee and the stake.
    EXPECT_EQ(ui().lastNotification(), "-1500");
    EXPECT_EQ(CloudService::m_coin, 13500);
    EXPECT_EQ(ui().Table().m_coinInTableText->text, "6000");
    EXPECT_EQ(game().m_entenceFee, 1500);
    EXPECT_EQ(game().m_gameMode, GameMode::Offline);
    // Bots named CPU 1 to 3 on the right, top and left.
    EXPECT_EQ(cards().m_playerRight->m_playerNickname, "CPU 1");
    EXPECT_EQ(cards().m_playerUp->m_playerNickname, "CPU 2");
    EXPECT_EQ(cards().m_playerLeft->m_playerNickname, "CPU 3");

    // The ready panel 5 s after the deal; the bots ready between 4.25 and 5.25 s.
    Player* bots[] = {cards().m_playerRight, cards().m_playerUp, cards().m_playerLeft};
    std::vector<double> botReady(3, -1);
    auto watchBots = [&] {
        for (int i = 0; i < 3; ++i) {
            if (botReady[i] < 0 && bots[i]->m_ready)
                botReady[i] = now() - start;
        }
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            watchBots();
            return ui().Table().m_readyGamePanel->activeInHierarchy();
        },
        10));
    EXPECT_NEAR(now() - start, 5.0, kTick);
    RunUntil(
        [&] {
            watchBots();
            return false;
        },
        0.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(botReady[i], 4.25 - kTick) << i;
        EXPECT_LE(botReady[i], 5.25 + kTick) << i;
    }

    // The player presses ready with automatic play on: the loop starts.
    ui().AutoPlayButton();
    ui().ReadyButton();
    const double ready = now();
    ASSERT_EQ(log.Times("Baslat").size(), 1u);
    EXPECT_NEAR(log.Times("Baslat")[0], ready, 1e-9);

    // Four tricks: turns after the speed wait, the comparison 2 s after the fourth play, the
    // arrow for 4 s, the next trick led by the winner.
    ASSERT_TRUE(RunUntil([&] { return ui().RootOf<ScoreboardOverlay>()->activeSelf(); }, 200));
    const std::vector<double> turns = log.Times("----------------- Oyanayacak ");
    const std::vector<std::string> leaders = log.Texts("----------------- Oyanayacak ");
    const std::vector<double> lastPlays = log.Times("El bitti Kazanani bul");
    const std::vector<double> valued = log.Times("wincards ");
    ASSERT_EQ(turns.size(), 16u);
    ASSERT_EQ(lastPlays.size(), 4u);
    ASSERT_EQ(valued.size(), 4u);
    EXPECT_NEAR(turns[0] - ready, 2.0, kTick);
    EXPECT_EQ(leaders[0], "----------------- Oyanayacak Player");
    for (int t = 0; t < 4; ++t) {
        EXPECT_NEAR(valued[t] - lastPlays[t], 2.0, kTick) << "trick " << t;
        if (t < 3) {
            EXPECT_NEAR(turns[4 * (t + 1)] - valued[t], 4.0 + 2.0, kTick) << "trick " << t;
        }
    }
    // The order within a trick is the seat cycle from its leader.
    const std::vector<std::string> cycle = {"Player", "PlayerRight", "PlayerUp", "PlayerLeft"};
    for (int t = 0; t < 4; ++t) {
        std::string lead =
            leaders[4 * t].substr(std::string("----------------- Oyanayacak ").size());
        size_t at = std::find(cycle.begin(), cycle.end(), lead) - cycle.begin();
        ASSERT_LT(at, 4u);
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(leaders[4 * t + k], "----------------- Oyanayacak " + cycle[(at + k) % 4]);
        }
    }
    // The scoreboard 4 s after the last comparison, for 7 s; then the next deal and hand 2 is
    // led by the right seat.
    const double board = now();
    EXPECT_NEAR(board - valued[3], 4.0, kTick);
    ASSERT_TRUE(RunUntil([&] { return !ui().RootOf<ScoreboardOverlay>()->activeSelf(); }, 10));
    EXPECT_NEAR(now() - board, 7.0, kTick);
    EXPECT_EQ(game().Model().HandsPlayed(), 1);
    EXPECT_EQ(game().Model().Leader(), Seat::Right);
    int hand = 0;
    for (Seat s : kPlayOrder)
        hand += game().HandPointsOf(cards().SeatAt(s), 1);
    EXPECT_EQ(hand, 220);  // every point of the pack was taken
}

TEST_F(OfflineMatch, WholeMatchSettlesAndGoesHome) {
    ui().PlayNowButton();
    ASSERT_TRUE(PlayToFinish());
    RunUntil([] { return false; }, 1);  // the reports' completions arrive on later frames

    // Hand k is led by local, right, top, left in turn.
    const std::vector<std::string> cycle = {"Player", "PlayerRight", "PlayerUp", "PlayerLeft"};
    std::vector<std::string> handLeaders;
    bool next = false;
    for (const auto& l : log.lines) {
        if (l.text == "Baslat")
            next = true;
        if (next && l.text.starts_with("----------------- Oyanayacak ")) {
            handLeaders.push_back(
                l.text.substr(std::string("----------------- Oyanayacak ").size()));
            next = false;
        }
    }
    ASSERT_EQ(static_cast<int>(handLeaders.size()), game().m_gameCount);
    for (size_t k = 0; k < handLeaders.size(); ++k)
        EXPECT_EQ(handLeaders[k], cycle[k % 4]) << k;

    // Ranked by total; the finish panel names them in that order.
    CardManager& cm = cards();
    std::vector<Player*> ranking{cm.m_player, cm.m_playerUp, cm.m_playerRight, cm.m_playerLeft};
    std::stable_sort(ranking.begin(), ranking.end(), [&](const Player* a, const Player* b) {
        return game().TotalOf(a) > game().TotalOf(b);
    });
    ASSERT_GE(game().TotalOf(ranking[0]), 1000);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ui().panels().Get<FinishOverlay>()->nickname(i)->text,
                  ranking[i]->m_playerNickname)
            << i;
    }
    int place = 1 + static_cast<int>(std::find(ranking.begin(), ranking.end(), cm.m_player) -
                                     ranking.begin());
    const int pay = PayForPlace(place, 1500);
    EXPECT_EQ(ui().panels().Get<FinishOverlay>()->coinsWon()->text, std::to_string(pay));
    EXPECT_NE(ui().panels().Get<FinishOverlay>()->shareSummary()->text.find(
                  "1. " + ranking[0]->m_playerNickname),
              std::string::npos);
    EXPECT_EQ(ui().lastNotification(), SignedAmount(pay));
    EXPECT_EQ(CloudService::m_coin, 15000 - 1500 + pay);
    EXPECT_EQ(CloudService::m_won, place == 1 ? 1 : 0);
    EXPECT_EQ(CloudService::m_lost, place == 1 ? 0 : 1);
    const int total = game().TotalOf(cm.m_player);
    EXPECT_EQ(CloudService::m_experience, total);
    EXPECT_EQ(log.Texts("New score= " + std::to_string(total) + ".").size(), 1u);
    EXPECT_FALSE(
        log.Texts("Request to report progress of achievement with GID= FirstGame").empty());
    EXPECT_EQ(session->audio().PlayCount("m_finishAudio"), 1);

    // Home: the scene reloads to the main menu, without the login panel, with the new coins.
    const int reloads = session->scene().reloadCount();
    ui().HomeButton();
    ASSERT_TRUE(RunUntil(
        [&] { return session->scene().reloadCount() > reloads && GameSession::AtMainMenu(); }, 5));
    EXPECT_EQ(ui().ShownPanel(), ui().MainMenuRoot());
    EXPECT_FALSE(ui().RootOf<LoginScreen>()->activeSelf());
    EXPECT_EQ(log.Texts("!!! GameService Start").size(), 1u);  // sign-in ran once
    EXPECT_EQ(ui().panels().Get<MainMenuScreen>()->coins()->text,
              std::to_string(15000 - 1500 + pay));
    EXPECT_EQ(game().m_gameMode, GameMode::Menu);
}

TEST_F(OfflineMatch, TooFewCoinsShowTheNotEnoughScreen) {
    CloudService::m_instance->SetCoin(1499);
    ui().PlayNowButton();
    EXPECT_EQ(ui().ShownPanel(), ui().RootOf<NotEnoughScreen>());
    EXPECT_EQ(game().m_gameMode, GameMode::Menu);
    CloudService::m_instance->SetCoin(1500);
    ui().PlayNowButton();
    EXPECT_EQ(game().m_gameMode, GameMode::Offline);
    EXPECT_EQ(CloudService::m_coin, 0);
}

}  // namespace
}  // namespace fs
