#pragma once

#include <span>
#include <string>

#include "platform/engine/Component.h"
#include "rules/GameMode.h"

namespace fs {

class Device;
class LocalSettings;

// Per-device counters of matches, wins, streaks, room fees and coins in the local settings;
// after every match and every coin change, reports each achievement whose threshold the
// counters have reached. It keeps no state of its own.
class AchievementManager : public Behaviour {
  public:
    static AchievementManager* m_instance;

    // Handed in by the scene builder before Awake: the local date.
    Device* m_device = nullptr;

    // One check: the counter ("DAY" and "WEEK" stand for the day and week keys), its threshold
    // and the achievement reported when the counter reaches it.
    struct Check {
        const char* counter;
        int threshold;
        const char* achievementId;
    };
    static constexpr const char* kDayCounter = "DAY";
    static constexpr const char* kWeekCounter = "WEEK";
    // The 49 checks, in the order they run.
    static std::span<const Check> Checks();

    // After every finished match: its mode, whether the local player finished first, and its
    // entrance fee.
    void NewGameAdd(GameMode gameMode, bool win, int coinsRoom);
    // After every coin change, with the new balance as a whole number.
    void NewCoin(int coin);
    // Reports every achievement whose counter has reached its threshold, in check order.
    void CheckAchievement();

    // The local-settings key of the wins of `dayOfYear`, and of its week.
    static std::string DayKey(int dayOfYear);
    static std::string WeekKey(int dayOfYear);

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    int DayOfYear() const;
};

}  // namespace fs
