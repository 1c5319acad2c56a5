/*
 * Checks which reminders are pending after launches, returns to the menu and rewards, and what
 * happens when one falls due. Starting the menu schedules a three-day and a one-week reminder, and
 * taking the reward adds a daily one. The identifier of each is saved in the settings under its
 * own key, which is how a later start can replace it and how the tests find it. Time is moved by
 * advancing the device clock and then running frames.
 */
#include "platform/engine/Widgets.h"
#include "profile/NotificationService.h"
#include "rewards/RewardsFixture.h"
#include "screens/MainMenuScreen.h"

namespace fs {
namespace {

using test::RewardsFixture;

class Reminders : public RewardsFixture {
  protected:
    std::vector<LocalNotification> Pending() { return session->notifications().Pending(); }
    // The pending reminder whose identifier is stored under `key`.
    std::optional<LocalNotification> Find(const char* key) {
        // The settings hold just the identifier; the record itself comes from the notification
        // backend.
        const std::string id = settings().GetString(key);
        for (const LocalNotification& n : Pending()) {
            if (n.identifier == id)
                return n;
        }
        return std::nullopt;
    }
};

TEST_F(Reminders, ReturnsToTheMenuLeaveOneThreeDayAndOneWeekReminderFromTheLast) {
    Launch();
    LocalDateTime lastReturn;
    // The launch and three returns would leave eight reminders if the earlier pairs were not
    // cancelled.
    for (int i = 0; i < 3; ++i) {
        clock->Advance(3600);
        ReturnToMenu();
        // Read once the menu is up, so it can differ slightly from the moment of scheduling; the
        // checks below allow one second.
        lastReturn = session->device().Now();
    }
    std::vector<LocalNotification> pending = Pending();
    ASSERT_EQ(pending.size(), 2u);  // never a daily one without a reward
    std::optional<LocalNotification> three = Find(NotificationService::k3DaysKey);
    std::optional<LocalNotification> week = Find(NotificationService::kWeekKey);
    ASSERT_TRUE(three && week);
    // Scheduled in the first frame after the reload, within a second of the return.
    EXPECT_LE(std::abs(ToSeconds(three->fireDate) - ToSeconds(AddDays(lastReturn, 3))), 1);
    EXPECT_LE(std::abs(ToSeconds(week->fireDate) - ToSeconds(AddDays(lastReturn, 7))), 1);
    EXPECT_FALSE(settings().HasKey(NotificationService::kDailyKey));
    EXPECT_EQ(session->notifications().registeredKinds(),
              kNotificationAlert | kNotificationBadge | kNotificationSound);
}

TEST_F(Reminders, RecordsCarryTheFreeCoinMessage) {
    Launch();
    std::optional<LocalNotification> week = Find(NotificationService::kWeekKey);
    ASSERT_TRUE(week);
    EXPECT_EQ(week->alertBody, "Let's continue the fun. Join and take your free coin now!");
    EXPECT_EQ(week->contentTitle, "You have a free coin!");
    EXPECT_EQ(week->soundName, "Notification.mp3");
    EXPECT_EQ(week->largeIcon, "TolvarIcon.png");
    EXPECT_EQ(week->alertAction, "alert action");
    EXPECT_TRUE(week->hasAction);
    EXPECT_EQ(week->repeatInterval, 0);
    EXPECT_EQ(week->tickerText, "");
    EXPECT_EQ(week->userInfo,
              (std::map<std::string, std::string>{{"data", "add what is required"}}));
}

TEST_F(Reminders, TwoRewardsOnConsecutiveDaysLeaveOneDailyReminder) {
    Launch();
    ui().BonusButton();
    clock->Advance(86400);
    ReturnToMenu();
    ASSERT_TRUE(ui().panels().Get<MainMenuScreen>()->rewardButton()->interactable);
    ui().BonusButton();
    // No frame runs between the reward and this reading, so the due date can be compared exactly.
    const LocalDateTime second = session->device().Now();
    int daily = 0;
    for (const LocalNotification& n : Pending())
        daily += n.fireDate == AddDays(second, 1) ? 1 : 0;
    EXPECT_EQ(daily, 1);
    // The daily one plus the three-day and one-week pair. This total would also expose a leftover
    // from the first reward, which the count by date above would miss.
    EXPECT_EQ(Pending().size(), 3u);
}

TEST_F(Reminders, ADueReminderIsDeliveredAndShownWhileTheGameRuns) {
    Launch();
    clock->Advance(3 * 86400);
    // Three days make the three-day reminder due, and just the one-week reminder stays pending.
    ASSERT_TRUE(RunUntil([&] { return Pending().size() == 1; }, 120));
    EXPECT_EQ(log->Count("/// DidReceiveLocalNotificationEvent ", true), 1);
    EXPECT_NE(session->notifications().noticeText().find("You have a free coin!"),
              std::string::npos);
    // The notice clears itself within ten seconds.
    RunFor(10);
    EXPECT_EQ(session->notifications().noticeText(), "");
}

}  // namespace
}  // namespace fs
