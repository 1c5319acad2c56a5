#include "platform/engine/Widgets.h"
#include "rewards/RewardsFixture.h"
#include "screens/AdService.h"

namespace fs {
namespace {

using test::RewardsFixture;

class Ads : public RewardsFixture {
  protected:
    void SetUp() override { Launch(); }
    HouseAdNetwork& network() { return session->ads(); }
    bool VideoLoaded() { return network().RewardedVideo().IsLoaded(); }
    // Shows a rewarded video once one has loaded and runs until it has been closed.
    void WatchVideo(const std::function<void()>& press) {
        ASSERT_TRUE(RunUntil([&] { return VideoLoaded(); }, 10));
        press();
        ASSERT_TRUE(network().showingRewarded());
        ASSERT_TRUE(RunUntil([&] { return !network().showing(); }, 60));
    }
};

TEST_F(Ads, EveryVideoWatchedToTheEndPaysThreeThousand) {
    const double coins = CloudService::m_coin;
    WatchVideo([&] { ui().FreeCoinButton(); });
    EXPECT_EQ(CloudService::m_coin, coins + 3000);
    EXPECT_EQ(ui().lastNotification(), "+3000");
    // The finish panel's double reward is the same video and pays the same.
    WatchVideo([&] { ui().DoubleRewardButton(); });
    EXPECT_EQ(CloudService::m_coin, coins + 6000);
    EXPECT_EQ(log->Count("Ödül türü: coins 3000"), 2);
}

TEST_F(Ads, AVideoClosedEarlyPaysNothingAndTheNextIsRequested) {
    network().options().autoClose = false;
    const double coins = CloudService::m_coin;
    ASSERT_TRUE(RunUntil([&] { return VideoLoaded(); }, 10));
    const int loads = network().loadCount();
    ui().FreeCoinButton();
    ASSERT_TRUE(RunUntil([&] { return network().closeButton() != nullptr; }, 30));
    EXPECT_NE(network().countdownText(), "Reward earned");
    EXPECT_TRUE(network().closeButton()->Press());
    EXPECT_FALSE(network().showing());
    EXPECT_EQ(CloudService::m_coin, coins);
    EXPECT_EQ(network().loadCount(), loads + 1);
    EXPECT_TRUE(RunUntil([&] { return VideoLoaded(); }, 10));
    // The next one, watched to the end and closed by hand, pays.
    ui().FreeCoinButton();
    ASSERT_TRUE(RunUntil([&] { return network().countdownText() == "Reward earned"; }, 30));
    EXPECT_EQ(CloudService::m_coin, coins);  // paid on closing
    network().closeButton()->Press();
    EXPECT_EQ(CloudService::m_coin, coins + 3000);
}

TEST_F(Ads, NoVideoLoadedShowsNothing) {
    ASSERT_TRUE(RunUntil([&] { return VideoLoaded(); }, 10));
    network().options().loadFails = true;
    WatchVideo([&] { ui().FreeCoinButton(); });  // this one was loaded; the next load fails
    RunFor(5);
    EXPECT_FALSE(VideoLoaded());
    const double coins = CloudService::m_coin;
    ui().FreeCoinButton();
    EXPECT_FALSE(network().showing());
    RunFor(1);
    EXPECT_EQ(CloudService::m_coin, coins);
}

TEST_F(Ads, LeavingAMatchShowsTheInterstitialOverTheMenuOnceItHasLoaded) {
    AdService* service = AdService::m_instance;
    network().options().loadDelay = 20;
    // The interstitial of the start is loaded by now; showing it loads the next one, slowly.
    ui().PlayNowButton();
    RunFor(2);
    ui().ExitGameButton();
    ASSERT_TRUE(RunUntil([&] { return network().showing(); }, 10));
    ASSERT_TRUE(RunUntil([&] { return !network().showing(); }, 30));
    ReturnToMenu();
    EXPECT_EQ(AdService::m_instance, service);  // one service for the whole run
    EXPECT_FALSE(network().showing());          // not loaded yet
    ASSERT_TRUE(RunUntil([&] { return network().showing(); }, 30));
    EXPECT_FALSE(network().showingRewarded());
    EXPECT_TRUE(GameSession::AtMainMenu());
    // Drawn over the menu: the ad's layer is the last object of the scene.
    EXPECT_EQ(scene().GetRoot(scene().rootCount() - 1)->name(), "HouseAdLayer");
    int services = 0;
    for (int i = 0; i < scene().rootCount(); ++i)
        services += scene().GetRoot(i)->name() == "AdService" ? 1 : 0;
    EXPECT_EQ(services, 1);
}

}  // namespace
}  // namespace fs
