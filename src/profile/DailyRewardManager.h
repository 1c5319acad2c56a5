#pragma once

#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/LocalTime.h"

namespace fs {

class Device;

// The daily reward: 4500 coins once a day. The main menu's reward button is pressable only when
// a whole day has passed since the last reward; until then it is locked and a countdown of the
// time left runs beside it.
class DailyRewardManager : public Behaviour {
  public:
    static DailyRewardManager* m_instance;

    static constexpr int kReward = 4500;
    // The local time of the last reward as the device's culture writes it.
    static constexpr const char* kLastRewardKey = "LASTREWARD";
    // The same time in a form that does not depend on the culture ("2024-05-01T13:45:10"), so a
    // change of the device's language or region never loses the stamp.
    static constexpr const char* kLastRewardStampKey = "LASTREWARDSTAMP";

    // Handed in by the scene builder before Awake.
    Device* m_device = nullptr;

    // Grants the reward: the coins and their notice, the stamp, the daily reminder moved to one
    // day from now, and the button locked again with its countdown. No check of its own: the
    // locked button is the only guard.
    void Reward();

    // The time of the last reward: the culture-independent stamp, else "LASTREWARD" read with
    // the culture's parser; nullopt when there is none or it cannot be read (logged).
    std::optional<LocalDateTime> LastReward() const;
    // The countdown text for `elapsed` seconds since the reward: (23 - hours) ":" (59 - minutes)
    // ":" (59 - seconds), without leading zeros: 3723 s gives "22:57:56".
    static std::string CountdownText(std::int64_t elapsed);

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    // Locks the button, then unlocks it when a whole day has passed, else starts the countdown.
    void CheckReward();
    void Unlock();
    Routine IRewardTimer();

    RoutineId m_timer;
};

}  // namespace fs
