#pragma once

#include <map>
#include <string>

#include "platform/engine/LocalTime.h"
#include "platform/services/Signal.h"

namespace fs {

// The kinds of notification the game may use, combined as flags.
enum NotificationKind : int {
    kNotificationAlert = 1,
    kNotificationBadge = 2,
    kNotificationSound = 4,
};

// A local notification as the cross-platform record carries it. The identifier is given by the
// platform when the record is scheduled.
struct LocalNotification {
    std::string identifier;
    std::string alertBody;
    LocalDateTime fireDate;
    int repeatInterval = 0;  // 0: fires once
    std::map<std::string, std::string> userInfo;
    std::string soundName;
    // iOS
    bool hasAction = false;
    std::string alertAction;
    // Android
    std::string contentTitle;
    std::string tickerText;
    std::string largeIcon;
};

// A notification sent by a server; none reach a desktop, but the events exist.
struct RemoteNotification {
    std::string alertBody;
    std::map<std::string, std::string> userInfo;
};

// The text form of a record, as the log lines show it.
inline std::string ToString(const LocalNotification& n) {
    std::string s = "LocalNotification{id=" + n.identifier + ", fireDate=" + FormatIso(n.fireDate) +
                    ", alertBody=" + n.alertBody + ", title=" + n.contentTitle +
                    ", sound=" + n.soundName + ", userInfo={";
    for (const auto& [k, v] : n.userInfo)
        s += k + ":" + v + ";";
    return s + "}}";
}
inline std::string ToString(const RemoteNotification& n) {
    return "RemoteNotification{alertBody=" + n.alertBody + "}";
}

// The platform's local notifications. Events arrive on the main thread.
class LocalNotifications {
  public:
    virtual ~LocalNotifications() = default;
    // Registers the kinds (NotificationKind flags) the game uses.
    virtual void RegisterForNotifications(int kinds) = 0;
    // Schedules the record and returns its new identifier (also written into the record).
    virtual std::string ScheduleLocalNotification(LocalNotification& notification) = 0;
    // Cancels one pending notification; an identifier the platform does not know (empty, fired,
    // never scheduled) changes nothing.
    virtual void CancelLocalNotification(const std::string& identifier) = 0;
    virtual void CancelAllLocalNotifications() = 0;

    Signal<RemoteNotification> remoteNotificationReceived;
    Signal<LocalNotification> localNotificationReceived;
    Signal<RemoteNotification> launchedWithRemoteNotification;
    Signal<LocalNotification> launchedWithLocalNotification;
    // The error text of the registration for remote notifications ("" on success).
    Signal<std::string> registeredForRemoteNotifications;
};

}  // namespace fs
