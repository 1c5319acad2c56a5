/*
 * Counts matches, wins, streaks, the latest online fee and the coin balance in the local settings,
 * and turns those counters into achievement reports. NewGameAdd and NewCoin write their counters
 * first and then run CheckAchievement, which compares a fixed table of thresholds with the stored
 * values and passes the reached ones to GameService. The device pointer has to be set before
 * Awake, which also publishes the object as m_instance for callers such as CloudService::SetCoin.
 */
#include "profile/AchievementManager.h"

#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/services/Device.h"
#include "profile/GameService.h"

namespace fs {

AchievementManager* AchievementManager::m_instance = nullptr;

namespace {
using Check = AchievementManager::Check;
// These copy the header's pointers, not just their text: CheckAchievement recognises the day and
// week rows by comparing addresses with kDayCounter and kWeekCounter.
constexpr const char* D = AchievementManager::kDayCounter;
constexpr const char* W = AchievementManager::kWeekCounter;

// Several rows may share a counter, and one check reports every row reached: with ONLINECOUNT at
// 10 the rows for 1, 5 and 10 all report.
constexpr std::array<Check, 49> kChecks{{
    {"OFFLINECOUNT", 1, "FirstGame"},
    {"ONLINECOUNT", 1, "FirstMultiplayer"},
    {"OFFLINEWIN", 1, "FirstWin"},
    {"ONLINEWIN", 1, "FirstMultiplayerWin"},
    {"ONLINECOUNT", 5, "NewbiePlayer"},
    {"ONLINECOUNT", 10, "GradualPlayer"},
    {"ONLINECOUNT", 25, "MasterPlayer"},
    {"ONLINECOUNT", 50, "ExpertPlayer"},
    {"ONLINECOUNT", 75, "LegendaryPlayer"},
    {"ONLINEWIN", 5, "NewbieWinner"},
    {"ONLINEWIN", 10, "GradualWinner"},
    {"ONLINEWIN", 25, "MasterWinner"},
    {"ONLINEWIN", 50, "ExpertWinner"},
    {"ONLINEWIN", 75, "LegendaryWinner"},
    {"COINSROOM", 5000, "NewbieDepositor"},
    {"COINSROOM", 10000, "NewbieDepositor"},
    {"COINSROOM", 25000, "NewbieDepositor"},
    {"COINSROOM", 50000, "NewbieDepositor"},
    {"COINSROOM", 75000, "NewbieDepositor"},
    {"COINSROOMWIN", 5000, "NewbieMonetizer"},
    {"COINSROOMWIN", 10000, "NewbieMonetizer"},
    {"COINSROOMWIN", 25000, "NewbieMonetizer"},
    {"COINSROOMWIN", 50000, "NewbieMonetizer"},
    {"COINSROOMWIN", 75000, "NewbieMonetizer"},
    {"COINCOUNT", 25000, "NewbieSaver"},
    {"COINCOUNT", 50000, "NewbieSaver"},
    {"COINCOUNT", 75000, "NewbieSaver"},
    {"COINCOUNT", 125000, "NewbieSaver"},
    {"COINCOUNT", 250000, "NewbieSaver"},
    {D, 5, "NewbieQuickWinner"},
    {D, 10, "GradualQuickWinner"},
    {D, 25, "MasterQuickWinner"},
    {D, 50, "ExpertQuickWinner"},
    {D, 75, "LegendaryQuickWinner"},
    {W, 5, "NewbieRegularWinner"},
    {W, 10, "GradualRegularWinner"},
    {W, 25, "MasterRegularWinner"},
    {W, 50, "ExpertRegularWinner"},
    {W, 75, "LegendaryRegularWinner"},
    {"ONLINEWINCONS", 5, "NewbieUnbeaten"},
    {"ONLINEWINCONS", 10, "GradualUnbeaten"},
    {"ONLINEWINCONS", 25, "MasterUnbeaten"},
    {"ONLINEWINCONS", 50, "ExpertUnbeaten"},
    {"ONLINEWINCONS", 75, "LegendaryUnbeaten"},
    {"OFFLINEWINCONS", 5, "NewbieUndefeated"},
    {"OFFLINEWINCONS", 10, "GradualUndefeated"},
    {"OFFLINEWINCONS", 25, "MasterUndefeated"},
    {"OFFLINEWINCONS", 50, "ExpertUndefeated"},
    {"OFFLINEWINCONS", 75, "LegendaryUndefeated"},
}};

void Add(LocalSettings& s, const std::string& key) {
    s.SetInt(key, s.GetInt(key) + 1);
}
}  // namespace

std::span<const Check> AchievementManager::Checks() {
    return kChecks;
}

std::string AchievementManager::DayKey(int dayOfYear) {
    return std::to_string(dayOfYear);
}
std::string AchievementManager::WeekKey(int dayOfYear) {
    return std::to_string(dayOfYear / 7);
}

void AchievementManager::Awake() {
    assert(m_device && "AchievementManager needs the device's date");
    m_instance = this;
}

void AchievementManager::OnDestroy() {
    // Only the current holder clears the pointer, so destroying an older object does not unpublish
    // a newer one.
    if (m_instance == this)
        m_instance = nullptr;
}

int AchievementManager::DayOfYear() const {
    return m_device ? m_device->LocalDayOfYear() : 1;
}

void AchievementManager::NewGameAdd(GameMode gameMode, bool win, int coinsRoom) {
    LocalSettings& s = LocalSettings::Current();
    if (gameMode == GameMode::Offline) {
        Add(s, "OFFLINECOUNT");
        if (win) {
            Add(s, "OFFLINEWIN");
            Add(s, "OFFLINEWINCONS");
        } else {
            // A loss ends only the streak of the mode played; the other mode's streak is left as
            // it was.
            s.SetInt("OFFLINEWINCONS", 0);
        }
    } else if (gameMode == GameMode::Online) {
        Add(s, "ONLINECOUNT");
        // Overwritten, not summed: the thresholds apply to the fee of a single match, so two
        // matches at 3000 do not reach 5000.
        s.SetInt("COINSROOM", coinsRoom);
        if (win) {
            Add(s, "ONLINEWIN");
            // A later loss leaves this at the fee of the last online win.
            s.SetInt("COINSROOMWIN", coinsRoom);
            Add(s, "ONLINEWINCONS");
        } else {
            s.SetInt("ONLINEWINCONS", 0);
        }
    }
    // Wins count for the day and the week whatever the mode.
    if (win) {
        int day = DayOfYear();
        Add(s, DayKey(day));
        Add(s, WeekKey(day));
    }
    CheckAchievement();
}

void AchievementManager::NewCoin(int coin) {
    LocalSettings::Current().SetInt("COINCOUNT", coin);
    CheckAchievement();
}

void AchievementManager::CheckAchievement() {
    Log::Debug("CheckAchievement");
    int day = DayOfYear();
    const std::string dayKey = DayKey(day);
    const std::string weekKey = WeekKey(day);
    LocalSettings& s = LocalSettings::Current();
    // Nothing can change a counter while the check runs on the main thread, so each counter is
    // read from the settings once per check (13 reads instead of 49).
    std::array<std::pair<const char*, int>, 16> read{};
    size_t readCount = 0;
    // Looks a counter up by the address of its name and reads the settings on a miss. A name found
    // at a second address, or a full array, costs only another read; the value returned is the
    // same.
    auto counterValue = [&](const char* counter) {
        for (size_t i = 0; i < readCount; ++i) {
            if (read[i].first == counter)
                return read[i].second;
        }
        int value = counter == kDayCounter    ? s.GetInt(dayKey)
                    : counter == kWeekCounter ? s.GetInt(weekKey)
                                              : s.GetInt(counter);
        if (readCount < read.size())
            read[readCount++] = {counter, value};
        return value;
    };
    // Every counter first, from one snapshot of the settings; then the reports.
    s.BeginReads();
    // This pass only fills the array, so that the reports below start after EndReads.
    for (const Check& check : kChecks)
        counterValue(check.counter);
    s.EndReads();
    for (const Check& check : kChecks) {
        // Using >= repeats the report at each check while the counter stays at or above the
        // threshold. Without a GameService nothing is reported, but the counters remain for a
        // later check.
        if (counterValue(check.counter) >= check.threshold && GameService::m_instance) {
            GameService::m_instance->ReportProgressWithGlobalID(check.achievementId, 100);
        }
    }
}

}  // namespace fs
