#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/services/LocalNotifications.h"

struct sqlite3;

namespace fs {

class SqliteStatement;

class Device;
class OverlayLayer;
class Scene;
class Text;

// Local notifications on this machine: the schedule is kept in an SQLite file, so reminders
// survive the game's process. While the game runs, a reminder that falls due (by the device's
// clock) is taken off the schedule, raised as local-notification-received and shown: on the
// desktop through the freedesktop notification service when there is one, otherwise as a notice
// over the game. Reminders that fell due while the game was closed are raised as
// launched-with-local-notification in the first frame after opening.
class SqliteLocalNotifications : public LocalNotifications {
  public:
    struct Options {
        std::string path;          // the database file, or ":memory:"
        bool desktop = true;       // use the desktop notification service when it is there
        double checkEvery = 60;    // longest wait between two looks at the clock, seconds
        double noticeSeconds = 6;  // how long the in-game notice stays
    };

    // Opens (and creates) the schedule; nullptr with `error` when the file cannot be used.
    static std::unique_ptr<SqliteLocalNotifications> Open(Scene& scene, const Device& device,
                                                          Options options, std::string* error);
    ~SqliteLocalNotifications() override;
    SqliteLocalNotifications(const SqliteLocalNotifications&) = delete;
    SqliteLocalNotifications& operator=(const SqliteLocalNotifications&) = delete;

    void RegisterForNotifications(int kinds) override;
    std::string ScheduleLocalNotification(LocalNotification& notification) override;
    void CancelLocalNotification(const std::string& identifier) override;
    void CancelAllLocalNotifications() override;

    // The pending reminders, earliest first.
    std::vector<LocalNotification> Pending() const;
    int registeredKinds() const { return m_kinds; }
    // The text of the in-game notice while it is shown, else "".
    std::string noticeText() const;
    int shownCount() const { return m_shownCount; }

  private:
    SqliteLocalNotifications(Scene& scene, const Device& device, Options options, sqlite3* db);
    OverlayLayer& Layer();
    void EnsureWatching();
    Routine IWatch();
    Routine INotice(std::string text);
    // Takes the reminders due by now off the schedule.
    std::vector<LocalNotification> TakeDue();
    void Show(const LocalNotification& n);
    std::vector<LocalNotification> Query(std::unique_ptr<SqliteStatement>& slot,
                                         const std::string& sql,
                                         std::optional<std::int64_t> dueBy) const;
    SqliteStatement& Cached(std::unique_ptr<SqliteStatement>& slot, const std::string& sql) const;
    mutable std::unique_ptr<SqliteStatement> m_pendingStatement;
    mutable std::unique_ptr<SqliteStatement> m_dueStatement;
    mutable std::unique_ptr<SqliteStatement> m_infoStatement;

    Scene& m_scene;
    const Device& m_device;
    Options m_options;
    sqlite3* m_db;
    Random m_ids;  // identifiers, drawn apart from the game's own random source
    int m_kinds = 0;
    OverlayLayer* m_layer = nullptr;
    Text* m_notice = nullptr;
    bool m_watching = false;
    RoutineId m_noticeRoutine;
    int m_shownCount = 0;
};

}  // namespace fs
