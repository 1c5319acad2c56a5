/*
 * Schedules local reminders that invite the player back, and logs the notification events the
 * platform raises. Every reminder goes through Schedule, which stores the notification's
 * identifier in the local settings under the reminder's key; Cancel reads that key to withdraw it.
 * Start renews the three-day and the week reminder, while the daily one is moved by
 * DailyRewardManager when a reward is granted.
 */
#include "profile/NotificationService.h"

#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/services/Device.h"

namespace fs {

NotificationService* NotificationService::m_instance = nullptr;

void NotificationService::Awake() {
    m_instance = this;
}

void NotificationService::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void NotificationService::OnEnable() {
    if (!m_notifications)
        return;
    LocalNotifications& n = *m_notifications;
    // The slot numbers are a contract with OnDisable, which hands each slot back to the event that
    // filled it; a new event needs the same index in both places.
    m_subscriptions[0] = n.remoteNotificationReceived.Subscribe([](const RemoteNotification& r) {
        Log::Debug("/// DidReceiveRemoteNotificationEvent ", ToString(r));
    });
    m_subscriptions[1] = n.localNotificationReceived.Subscribe([](const LocalNotification& l) {
        Log::Debug("/// DidReceiveLocalNotificationEvent ", ToString(l));
    });
    m_subscriptions[2] =
        n.launchedWithRemoteNotification.Subscribe([](const RemoteNotification& r) {
            Log::Debug("/// DidLaunchWithRemoteNotificationEvent ", ToString(r));
        });
    m_subscriptions[3] = n.launchedWithLocalNotification.Subscribe([](const LocalNotification& l) {
        Log::Debug("/// DidLaunchWithLocalNotificationEvent ", ToString(l));
    });
    m_subscriptions[4] = n.registeredForRemoteNotifications.Subscribe([](const std::string& e) {
        Log::Debug("/// DidFinishRegisterForRemoteNotificationEvent ", " e:", e);
    });
}

void NotificationService::OnDisable() {
    if (!m_notifications)
        return;
    LocalNotifications& n = *m_notifications;
    n.remoteNotificationReceived.Unsubscribe(m_subscriptions[0]);
    n.localNotificationReceived.Unsubscribe(m_subscriptions[1]);
    n.launchedWithRemoteNotification.Unsubscribe(m_subscriptions[2]);
    n.launchedWithLocalNotification.Unsubscribe(m_subscriptions[3]);
    n.registeredForRemoteNotifications.Unsubscribe(m_subscriptions[4]);
}

void NotificationService::Start() {
    if (!m_notifications)
        return;
    m_notifications->RegisterForNotifications(kNotificationAlert | kNotificationBadge |
                                              kNotificationSound);
    // Both reminders are withdrawn and set again at each start, so they count from the latest one.
    // A start on 1 May sets them for 4 and 8 May; another on 2 May moves them to 5 and 9 May.
    // Cancelling after creating would withdraw the new reminders, because the keys would already
    // hold their identifiers.
    Cancel3DaysNotification();
    CancelWeekNotification();
    Create3DaysNotification();
    CreateWeekNotification();
}

LocalNotification NotificationService::CreateNotification(long _fireAfterDay) const {
    LocalNotification n;
    n.alertBody = "Let's continue the fun. Join and take your free coin now!";
    n.fireDate = AddDays(m_device ? m_device->Now() : LocalDateTime{}, _fireAfterDay);
    n.repeatInterval = 0;
    n.userInfo["data"] = "add what is required";
    n.soundName = "Notification.mp3";
    n.hasAction = true;
    n.alertAction = "alert action";
    n.contentTitle = "You have a free coin!";
    n.tickerText = "";
    n.largeIcon = "TolvarIcon.png";
    return n;
}

void NotificationService::Schedule(const char* key, long days) {
    if (!m_notifications)
        return;
    LocalNotification n = CreateNotification(days);
    m_notifications->ScheduleLocalNotification(n);
    // The identifier is read only after the scheduling call, since CreateNotification does not set
    // it. A key holds one identifier, so scheduling twice without a cancel between loses the means
    // to withdraw the first by key.
    LocalSettings::Current().SetString(key, n.identifier);
}

void NotificationService::Cancel(const char* key) {
    // There is no test for a missing key: before the first Schedule, the call receives whatever
    // GetString gives for it.
    if (m_notifications)
        m_notifications->CancelLocalNotification(LocalSettings::Current().GetString(key));
}

void NotificationService::CreateDailyNotification() {
    Schedule(kDailyKey, 1);
}
void NotificationService::CancelDailyNotification() {
    Cancel(kDailyKey);
}
void NotificationService::Create3DaysNotification() {
    Schedule(k3DaysKey, 3);
}
void NotificationService::Cancel3DaysNotification() {
    Cancel(k3DaysKey);
}
void NotificationService::CreateWeekNotification() {
    Schedule(kWeekKey, 7);
}
void NotificationService::CancelWeekNotification() {
    Cancel(kWeekKey);
}

void NotificationService::CancelAllNotification() {
    // The identifiers stay in the local settings, so a later Cancel by key still passes the old
    // one until Schedule replaces it.
    if (m_notifications)
        m_notifications->CancelAllLocalNotifications();
}

}  // namespace fs
