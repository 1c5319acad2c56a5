#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/services/LocalNotifications.h"

namespace fs {

class Device;

// The free-coin reminders: one a day after the last daily reward, and one three and one seven
// days after the player last opened the menus (moved forward at every scene start). Each kind's
// platform identifier is kept in the local settings, so the next launch can cancel it.
class NotificationService : public Behaviour {
  public:
    static NotificationService* m_instance;

    static constexpr const char* kDailyKey = "DAILYNOTIFICATION";
    static constexpr const char* k3DaysKey = "3DAYSNOTIFICATION";
    static constexpr const char* kWeekKey = "WEEKNOTIFICATION";

    // Handed in by the scene builder before Awake.
    LocalNotifications* m_notifications = nullptr;
    Device* m_device = nullptr;

    // Schedules a reminder one day from now and stores its identifier.
    void CreateDailyNotification();
    // Cancels the daily reminder whose identifier is stored.
    void CancelDailyNotification();
    void Create3DaysNotification();
    void Cancel3DaysNotification();
    void CreateWeekNotification();
    void CancelWeekNotification();
    // The reminder record, due `_fireAfterDay` days from now.
    LocalNotification CreateNotification(long _fireAfterDay) const;
    // Cancels every local notification of the game.
    void CancelAllNotification();

  protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void Schedule(const char* key, long days);
    void Cancel(const char* key);

    int m_subscriptions[5] = {};
};

}  // namespace fs
