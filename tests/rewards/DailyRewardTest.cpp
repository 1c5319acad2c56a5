/*
 * Follows the daily reward from its stored stamp to the menu button, the countdown text and the
 * daily reminder. A test launches a whole game on a clock it controls, with saved settings written
 * before the scene loads, then reads the outcome from the menu panel, the settings or the pending
 * notifications. The last reward is kept twice, as text in the device's culture and as an ISO
 * stamp. Text the device cannot read is tried both with and without the ISO stamp beside it.
 */
#include "platform/engine/CultureDate.h"
#include "platform/engine/Widgets.h"
#include "profile/DailyRewardManager.h"
#include "profile/NotificationService.h"
#include "rewards/RewardsFixture.h"
#include "screens/MainMenuScreen.h"

namespace fs {
namespace {

using test::RewardsFixture;

class DailyReward : public RewardsFixture {
  protected:
    bool Unlocked() { return ui().panels().Get<MainMenuScreen>()->rewardButton()->interactable; }
    std::string Countdown() { return ui().panels().Get<MainMenuScreen>()->rewardTimer()->text; }
    // A reward taken `ago` seconds before the clock's start, stamped as the game writes it.
    void LaunchRewardedAgo(std::int64_t ago) {
        Launch([&](LocalSettings& s) {
            const LocalDateTime at = AddSeconds(kStart, -ago);
            // Both forms hold the same moment, so the outcome does not depend on which of the two
            // is read.
            s.SetString(DailyRewardManager::kLastRewardKey,
                        FormatGeneralDate(at, session->device().CultureEnglishName()));
            s.SetString(DailyRewardManager::kLastRewardStampKey, FormatIso(at));
        });
    }
};

TEST(DailyRewardText, CountdownShowsTheTimeLeftWithoutLeadingZeros) {
    // The argument is the seconds since the reward, and the text shows 86399 minus that: 3723
    // leaves 82676, which is 22 h 57 min 56 s.
    EXPECT_EQ(DailyRewardManager::CountdownText(1 * 3600 + 2 * 60 + 3), "22:57:56");
    EXPECT_EQ(DailyRewardManager::CountdownText(10 * 3600 + 55), "13:59:04");
    EXPECT_EQ(DailyRewardManager::CountdownText(1), "23:59:58");
    EXPECT_EQ(DailyRewardManager::CountdownText(52), "23:59:07");
}

TEST_F(DailyReward, FirstLaunchHasTheRewardUnlockedWithAnEmptyCountdown) {
    Launch();
    EXPECT_TRUE(Unlocked());
    EXPECT_EQ(Countdown(), "");
    EXPECT_FALSE(settings().HasKey(DailyRewardManager::kLastRewardKey));
}

TEST_F(DailyReward, LockedUntilAWholeDayHasPassedSinceTheStamp) {
    struct Case {
        std::int64_t ago;
        bool unlocked;
    };
    // The first case is 86340 s, one minute short of a day; exactly 86400 s is already enough.
    for (Case c : {Case{23 * 3600 + 59 * 60, false}, Case{86400, true}, Case{3 * 86400, true},
                   Case{-3600, false}}) {  // a stamp in the future stays locked
        LaunchRewardedAgo(c.ago);
        EXPECT_EQ(Unlocked(), c.unlocked) << c.ago;
        // Ends this game before the next pass, or Launch would open a new session while the old
        // one still exists.
        session.reset();
    }
}

TEST_F(DailyReward, TakingTheRewardPaysLocksAndCountsDown) {
    Launch();
    const double coins = CloudService::m_coin;
    EXPECT_TRUE(ui().panels().Get<MainMenuScreen>()->rewardButton()->Press());
    EXPECT_EQ(CloudService::m_coin, coins + 4500);
    EXPECT_EQ(ui().lastNotification(), "+4500");
    EXPECT_EQ(ui().panels().Get<MainMenuScreen>()->coins()->text,
              PlainNumber(static_cast<long long>(coins + 4500)));
    EXPECT_FALSE(Unlocked());
    const LocalDateTime now = session->device().Now();
    EXPECT_EQ(ParseGeneralDate(settings().GetString(DailyRewardManager::kLastRewardKey),
                               session->device().CultureEnglishName()),
              now);
    EXPECT_EQ(settings().GetString(DailyRewardManager::kLastRewardStampKey), FormatIso(now));
    // The daily reminder now falls due a day later.
    const std::string id = settings().GetString(NotificationService::kDailyKey);
    int daily = 0;
    for (const LocalNotification& n : session->notifications().Pending()) {
        if (n.identifier == id) {
            ++daily;
            EXPECT_EQ(n.fireDate, AddDays(now, 1));
        }
    }
    EXPECT_EQ(daily, 1);
    // First written one second later.
    ASSERT_TRUE(RunUntil([&] { return !Countdown().empty(); }, 2));
    EXPECT_EQ(Countdown(), "23:59:58");
}

TEST_F(DailyReward, TheButtonUnlocksWhenTheDayEndsWhileTheMenuIsOpen) {
    // Leaves 30 s of the day, inside the 60 s allowed below. ReturnToMenu is not called, so the
    // unlock has to come from the running menu.
    LaunchRewardedAgo(86400 - 30);
    EXPECT_FALSE(Unlocked());
    EXPECT_TRUE(RunUntil([&] { return Unlocked(); }, 60));
    EXPECT_EQ(Countdown(), "");
}

TEST_F(DailyReward, TheNextStartUnlocksAfterADay) {
    Launch();
    ui().BonusButton();
    // 86340 s, one minute short of the day. ReturnToMenu may run for up to 10 s of game time,
    // which still fits in that minute.
    clock->Advance(23 * 3600 + 59 * 60);
    ReturnToMenu();
    EXPECT_FALSE(Unlocked());
    clock->Advance(60);
    ReturnToMenu();
    EXPECT_TRUE(Unlocked());
}

TEST_F(DailyReward, AnUnreadableStampCountsAsNoneAndIsRewrittenAtTheNextReward) {
    // Writes the culture text alone, so there is no ISO stamp to fall back on.
    Launch([](LocalSettings& s) {
        s.SetString(DailyRewardManager::kLastRewardKey, "Mittwoch, 1. Mai 2024 um 12:00");
    });
    EXPECT_TRUE(Unlocked());
    EXPECT_TRUE(log->Contains("DailyReward: unreadable LASTREWARD", true));
    ui().BonusButton();
    EXPECT_TRUE(ParseGeneralDate(settings().GetString(DailyRewardManager::kLastRewardKey),
                                 session->device().CultureEnglishName()));
    EXPECT_FALSE(Unlocked());
}

TEST_F(DailyReward, AChangeOfCultureKeepsTheStamp) {
    // Written under another culture, whose text this device cannot read: the culture-independent
    // stamp beside it still locks the reward.
    Launch([](LocalSettings& s) {
        const LocalDateTime at = AddSeconds(kStart, -3600);
        s.SetString(DailyRewardManager::kLastRewardKey, FormatGeneralDate(at, "Korean"));
        s.SetString(DailyRewardManager::kLastRewardStampKey, FormatIso(at));
    });
    EXPECT_FALSE(Unlocked());
    ASSERT_TRUE(RunUntil([&] { return !Countdown().empty(); }, 2));
    // An hour gone leaves 82799 s, or 22:59:59. Comparing just hours and minutes lets up to 59 s
    // pass while the game starts.
    EXPECT_EQ(Countdown().substr(0, 5), "22:59");
}

}  // namespace
}  // namespace fs
