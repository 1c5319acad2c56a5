/*
 * Checks the achievement rules against a second table spelled out here. The tests put counters
 * into the local settings, either directly or by reporting finished games, and read from the games
 * service double which ids the manager reported. CheckWithCoins starts a check through a coin
 * change, while NewGameAdd updates the counters and checks them in one call. The double gathers
 * ids until it is cleared, so a test clears it before the call it wants to look at.
 */
#include "profile/AchievementManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profile/ScriptedScene.h"

namespace fs {
namespace {

using test::ScriptedSceneTest;

// The achievement table as the game's rules give it: counter, threshold, id, in check order.
struct Row {
    std::string counter;
    int threshold;
    std::string id;
};
const std::vector<Row>& Table() {
    // Four first-time rows and nine groups of five make 49 rows, the same number the manager's own
    // list must have. The order of the groups matters, because one test compares the reported ids
    // as a sequence.
    static const std::vector<Row> rows = [] {
        std::vector<Row> r{{"OFFLINECOUNT", 1, "FirstGame"},
                           {"ONLINECOUNT", 1, "FirstMultiplayer"},
                           {"OFFLINEWIN", 1, "FirstWin"},
                           {"ONLINEWIN", 1, "FirstMultiplayerWin"}};
        const int steps[] = {5, 10, 25, 50, 75};
        const char* grades[] = {"Newbie", "Gradual", "Master", "Expert", "Legendary"};
        // Pairs the steps with the grades by index: "DAY" with "QuickWinner" runs from
        // NewbieQuickWinner at 5 to LegendaryQuickWinner at 75.
        auto family = [&](const char* counter, const char* suffix) {
            for (int i = 0; i < 5; ++i)
                r.push_back({counter, steps[i], grades[i] + std::string(suffix)});
        };
        family("ONLINECOUNT", "Player");
        family("ONLINEWIN", "Winner");
        // The three coin groups repeat one id for all five thresholds, so a single check can
        // report the same id up to five times.
        for (int t : {5000, 10000, 25000, 50000, 75000})
            r.push_back({"COINSROOM", t, "NewbieDepositor"});
        for (int t : {5000, 10000, 25000, 50000, 75000})
            r.push_back({"COINSROOMWIN", t, "NewbieMonetizer"});
        for (int t : {25000, 50000, 75000, 125000, 250000})
            r.push_back({"COINCOUNT", t, "NewbieSaver"});
        family("DAY", "QuickWinner");
        family("WEEK", "RegularWinner");
        family("ONLINEWINCONS", "Unbeaten");
        family("OFFLINEWINCONS", "Undefeated");
        return r;
    }();
    return rows;
}

class AchievementTest : public ScriptedSceneTest {
  protected:
    static constexpr int kDay = 200;  // week 28
    // Sets one counter of the table; the day and week rows use the keys of kDay.
    void SetCounter(const std::string& counter, int value) {
        // The manager looks these counters up under the device's current day, so a test that uses
        // them has to set device.day to kDay first.
        std::string key = counter == "DAY"    ? AchievementManager::DayKey(kDay)
                          : counter == "WEEK" ? AchievementManager::WeekKey(kDay)
                                              : counter;
        settings().SetInt(key, value);
    }
    // Runs one check (through a coin change, which sets "COINCOUNT" to `coins`).
    std::vector<std::string> CheckWithCoins(int coins) {
        games.progressIds.clear();
        achievements->NewCoin(coins);
        return games.progressIds;
    }
};

TEST_F(AchievementTest, EveryRowReportsFromItsThresholdInTableOrder) {
    device.day = kDay;
    ASSERT_EQ(AchievementManager::Checks().size(), 49u);
    for (const Row& row : Table()) {
        // COINCOUNT is left out because the coin change that starts the check writes it. The value
        // 1000000 lies above the highest threshold, 250000, so each row must report.
        if (row.counter != "COINCOUNT")
            SetCounter(row.counter, 1000000);
    }
    std::vector<std::string> expected;
    for (const Row& row : Table())
        expected.push_back(row.id);
    EXPECT_EQ(CheckWithCoins(1000000), expected);
    EXPECT_TRUE(log.Contains("CheckAchievement"));

    // One below and at each row's threshold, all other counters at zero.
    for (const Row& row : Table()) {
        // New settings drop the counters of the row before, which would otherwise add their own
        // reports.
        LocalSettings::Install(std::make_unique<MemorySettings>());
        bool coins = row.counter == "COINCOUNT";
        auto reportsAt = [&](int value) {
            if (!coins)
                SetCounter(row.counter, value);
            std::vector<std::string> ids = CheckWithCoins(coins ? value : 0);
            return std::count(ids.begin(), ids.end(), row.id);
        };
        // The counts are compared, not mere presence, because ids repeat: COINSROOM at 9999
        // already reports NewbieDepositor once, and at 10000 twice.
        auto below = reportsAt(row.threshold - 1);
        EXPECT_EQ(reportsAt(row.threshold), below + 1) << row.counter << " " << row.threshold;
    }
}

TEST_F(AchievementTest, SaverIsReportedOncePerThresholdReached) {
    struct Case {
        int coins, savers;
    };
    // 249999 passes 25000, 50000, 75000 and 125000, hence four reports; one coin more adds the
    // fifth. A negative balance reports nothing but is still stored.
    for (Case c :
         {Case{15000, 0}, Case{25000, 1}, Case{249999, 4}, Case{250000, 5}, Case{-250, 0}}) {
        auto ids = CheckWithCoins(c.coins);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "NewbieSaver"), c.savers) << c.coins;
        EXPECT_EQ(settings().GetInt("COINCOUNT"), c.coins);
    }
}

TEST_F(AchievementTest, DayAndWeekCountersShareOneNamespace) {
    device.day = 17;
    achievements->NewGameAdd(GameMode::Offline, true, 1500);
    // Keys are bare numbers, so day 17 and week 17 (119 / 7) are one counter, and a win on each
    // takes "17" to 2.
    EXPECT_EQ(settings().GetInt("17"), 1);
    EXPECT_EQ(settings().GetInt("2"), 1);  // week 2 of day 17
    device.day = 119;                      // week 17
    achievements->NewGameAdd(GameMode::Online, true, 1500);
    EXPECT_EQ(settings().GetInt("17"), 2);
    EXPECT_EQ(settings().GetInt("119"), 1);
}

TEST_F(AchievementTest, MatchesCountPerModeAndStreaksResetOnlyInTheirMode) {
    device.day = 50;
    games.progressIds.clear();
    achievements->NewGameAdd(GameMode::Offline, false, 1500);
    EXPECT_EQ(settings().GetInt("OFFLINECOUNT"), 1);
    EXPECT_EQ(settings().GetInt("OFFLINEWINCONS"), 0);
    EXPECT_EQ(games.progressIds, std::vector<std::string>{"FirstGame"});
    // A lost game does not even create the keys of its day and week (50 / 7 = 7).
    EXPECT_FALSE(settings().HasKey("50"));
    EXPECT_FALSE(settings().HasKey("7"));

    for (int i = 0; i < 5; ++i) {
        // Clearing in each round leaves just the reports of the fifth win, the one that brings the
        // win, streak and day counters to 5.
        games.progressIds.clear();
        achievements->NewGameAdd(GameMode::Online, true, 4999);
    }
    for (const char* id : {"NewbieWinner", "NewbieUnbeaten", "NewbieQuickWinner"}) {
        EXPECT_EQ(games.Count(id), 1) << id;
    }
    EXPECT_EQ(games.Count("NewbieDepositor"), 0);
    achievements->NewGameAdd(GameMode::Offline, false, 1500);
    EXPECT_EQ(settings().GetInt("ONLINEWINCONS"), 5) << "an offline loss broke the online streak";
    games.progressIds.clear();
    achievements->NewGameAdd(GameMode::Online, false, 5000);
    EXPECT_EQ(settings().GetInt("ONLINEWINCONS"), 0);
    EXPECT_EQ(settings().GetInt("ONLINEWIN"), 5);
    // The room counters hold the amount of a single game, not a sum: five wins at 4999 leave 4999.
    // The loss at 5000 raises COINSROOM alone.
    EXPECT_EQ(settings().GetInt("COINSROOM"), 5000);
    EXPECT_EQ(settings().GetInt("COINSROOMWIN"), 4999);
    EXPECT_EQ(games.Count("NewbieDepositor"), 1);
    EXPECT_EQ(games.Count("NewbieMonetizer"), 0);
}

}  // namespace
}  // namespace fs
