/*
 * Keeps scheduled reminders in two SQLite tables and shows them when their time comes. Scheduling
 * writes a reminder with its user info and sees that the coroutine IWatch runs on the overlay
 * layer. IWatch takes due reminders out of the tables, emits and shows them, sleeps until the next
 * may be due, and ends when none are left. Open takes those that fell due while the game was
 * closed and posts them as launch notifications. Show tries the desktop's notifier first and falls
 * back to a notice on the layer.
 */
#include "platform/local/SqliteLocalNotifications.h"

#include <sqlite3.h>

#include "platform/local/SqliteOpen.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/local/DesktopNotifier.h"
#include "platform/local/OverlayLayer.h"
#include "platform/local/SqliteSetAside.h"
#include "platform/local/SqliteStatement.h"
#include "platform/services/Device.h"

namespace fs {

namespace {
// The time is stored twice: fire_at in seconds, for comparing and sorting, and fire_date as the
// text from which Query restores the date.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reminders ("
    " id TEXT PRIMARY KEY, alert_body TEXT NOT NULL, fire_at INTEGER NOT NULL,"
    " fire_date TEXT NOT NULL, repeat_interval INTEGER NOT NULL, sound TEXT NOT NULL,"
    " has_action INTEGER NOT NULL, alert_action TEXT NOT NULL, content_title TEXT NOT NULL,"
    " ticker_text TEXT NOT NULL, large_icon TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS reminder_info ("
    " id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (id, key));";

// Query reads these columns by position, 0 for id to 9 for large_icon, so the two must change
// together.
constexpr const char* kSelect =
    "SELECT id, alert_body, fire_date, repeat_interval, sound, has_action, alert_action,"
    " content_title, ticker_text, large_icon FROM reminders";

// Covers a statement that could not be prepared as well as one that failed to run.
bool Run(sqlite3* db, SqliteStatement& st) {
    if (st && st.Step() == SQLITE_DONE)
        return true;
    Log::Alert("notification schedule write failed: ", sqlite3_errmsg(db));
    return false;
}
}  // namespace

std::unique_ptr<SqliteLocalNotifications> SqliteLocalNotifications::Open(Scene& scene,
                                                                         const Device& device,
                                                                         Options options,
                                                                         std::string* error) {
    // A store in memory has no file that could be set aside.
    if (options.path != ":memory:")
        SetAsideDeviceStore(options.path, "notifications", "Reminders");
    std::string why;
    bool busy = false;
    sqlite3* db = OpenSqliteStore(options.path, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;",
                                  kSchema, false, &why, &busy);
    if (!db) {
        if (error)
            *error = "cannot open notifications " + options.path + ": " +
                     (busy ? "another copy of the game has it open" : why);
        return nullptr;
    }
    // From here on the object owns db, and its destructor closes it.
    std::unique_ptr<SqliteLocalNotifications> n(
        new SqliteLocalNotifications(scene, device, std::move(options), db));
    // What fell due while the game was closed opens the game, as tapping it would.
    std::vector<LocalNotification> missed = n->TakeDue();
    // Posted and not emitted here, because the caller can connect to the signal only after Open
    // has returned the object.
    if (!missed.empty()) {
        SqliteLocalNotifications* self = n.get();
        scene.Post([self, missed = std::move(missed)] {
            for (const LocalNotification& r : missed)
                self->launchedWithLocalNotification.Emit(r);
        });
    }
    return n;
}

SqliteLocalNotifications::SqliteLocalNotifications(Scene& scene, const Device& device,
                                                   Options options, sqlite3* db)
    : m_scene(scene), m_device(device), m_options(std::move(options)), m_db(db) {}

SqliteLocalNotifications::~SqliteLocalNotifications() {
    if (m_layer) {
        // Cleared first, so that destroying the layer does not call back into this half-destroyed
        // object. The coroutines use its members and are stopped for the same reason.
        m_layer->onDestroyed = nullptr;
        m_layer->StopAllCoroutines();
        m_scene.Destroy(&m_layer->object());
    }
    // The cached statements go before the connection, which sqlite3_close would otherwise refuse
    // to close.
    m_pendingStatement.reset();
    m_dueStatement.reset();
    m_infoStatement.reset();
    sqlite3_close(m_db);
}

// Builds the layer and its hidden notice on first use, and again after something else has
// destroyed the layer: onDestroyed clears the pointers and the watching flag, so the next
// EnsureWatching starts a new watch.
OverlayLayer& SqliteLocalNotifications::Layer() {
    if (!m_layer) {
        m_layer = OverlayLayer::Create(m_scene, "NotificationLayer");
        m_layer->onDestroyed = [this] {
            m_layer = nullptr;
            m_notice = nullptr;
            m_watching = false;
            m_noticeRoutine = {};
        };
        SceneObject* notice = m_scene.CreateObject("ReminderNotice", &m_layer->object());
        notice->localPosition = {0, 300, 0};
        notice->AddComponent<RectSize>(1100.0f, 120.0f);
        Image* back = notice->AddComponent<Image>();
        back->color = {0.10f, 0.10f, 0.14f, 0.92f};
        notice->AddComponent<ImageStyle>()->raycastTarget = false;
        m_notice = notice->AddComponent<Text>();
        notice->SetActive(false);
    }
    return *m_layer;
}

void SqliteLocalNotifications::RegisterForNotifications(int kinds) {
    m_kinds = kinds;
    // Reminders kept from an earlier run have no watcher until this call or the next schedule
    // starts one.
    EnsureWatching();
}

std::string SqliteLocalNotifications::ScheduleLocalNotification(LocalNotification& n) {
    // Two 64-bit random numbers make 32 hex digits, which fit with the terminator.
    char id[40];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(m_ids.NextU64()),
                  static_cast<unsigned long long>(m_ids.NextU64()));
    n.identifier = id;
    // Groups the reminder with its info rows, so that a failed insert can undo the rows before it
    // through the ROLLBACK below.
    sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    SqliteStatement insert(m_db,
                           "INSERT INTO reminders (id, alert_body, fire_at, fire_date,"
                           " repeat_interval, sound, has_action, alert_action, content_title,"
                           " ticker_text, large_icon) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                           " ?10, ?11)");
    insert.Bind(1, n.identifier)
        .Bind(2, n.alertBody)
        .Bind(3, ToSeconds(n.fireDate))
        .Bind(4, FormatIso(n.fireDate))
        .Bind(5, static_cast<std::int64_t>(n.repeatInterval))
        .Bind(6, n.soundName)
        .Bind(7, static_cast<std::int64_t>(n.hasAction ? 1 : 0))
        .Bind(8, n.alertAction)
        .Bind(9, n.contentTitle)
        .Bind(10, n.tickerText)
        .Bind(11, n.largeIcon);
    bool ok = Run(m_db, insert);
    for (const auto& [key, value] : n.userInfo) {
        if (!ok)
            break;
        SqliteStatement info(m_db,
                             "INSERT INTO reminder_info (id, key, value) VALUES (?1, ?2, ?3)");
        info.Bind(1, n.identifier).Bind(2, key).Bind(3, value);
        ok = Run(m_db, info);
    }
    sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    EnsureWatching();
    return n.identifier;
}

void SqliteLocalNotifications::CancelLocalNotification(const std::string& identifier) {
    if (identifier.empty())
        return;
    // The info rows are deleted by hand because the schema declares no foreign key that would
    // remove them along with the reminder.
    SqliteStatement info(m_db, "DELETE FROM reminder_info WHERE id = ?1");
    info.Bind(1, identifier);
    Run(m_db, info);
    SqliteStatement st(m_db, "DELETE FROM reminders WHERE id = ?1");
    st.Bind(1, identifier);
    Run(m_db, st);
}

void SqliteLocalNotifications::CancelAllLocalNotifications() {
    sqlite3_exec(m_db, "DELETE FROM reminder_info; DELETE FROM reminders;", nullptr, nullptr,
                 nullptr);
}

// The SQL counts only while the slot is empty, so a slot must be given the same text on each call.
SqliteStatement& SqliteLocalNotifications::Cached(std::unique_ptr<SqliteStatement>& slot,
                                                  const std::string& sql) const {
    // The watcher asks the same few questions again and again: each is prepared once.
    if (!slot)
        slot = std::make_unique<SqliteStatement>(m_db, sql.c_str());
    return *slot;
}

// Reads the matching reminders first and then looks up the user info of each. dueBy must be given
// exactly when the SQL has a ?1.
std::vector<LocalNotification> SqliteLocalNotifications::Query(
    std::unique_ptr<SqliteStatement>& slot, const std::string& sql,
    std::optional<std::int64_t> dueBy) const {
    std::vector<LocalNotification> out;
    SqliteStatement& st = Cached(slot, sql);
    if (!st)
        return out;
    {
        // The inner scope ends the guard before the info lookups start, so the main statement is
        // not left open behind them.
        SqliteResetGuard reset(st);
        if (dueBy)
            st.Bind(1, *dueBy);
        while (st.Step() == SQLITE_ROW) {
            LocalNotification n;
            n.identifier = st.ColumnText(0);
            n.alertBody = st.ColumnText(1);
            // A date that cannot be parsed becomes a default one; the reminder still fires, since
            // it is chosen by fire_at.
            n.fireDate = ParseIso(st.ColumnText(2)).value_or(LocalDateTime{});
            n.repeatInterval = static_cast<int>(st.ColumnInt(3));
            n.soundName = st.ColumnText(4);
            n.hasAction = st.ColumnInt(5) != 0;
            n.alertAction = st.ColumnText(6);
            n.contentTitle = st.ColumnText(7);
            n.tickerText = st.ColumnText(8);
            n.largeIcon = st.ColumnText(9);
            out.push_back(std::move(n));
        }
    }
    SqliteStatement& info =
        Cached(m_infoStatement, "SELECT key, value FROM reminder_info WHERE id = ?1");
    // If the info statement cannot be prepared, the reminders are returned without their user
    // info.
    for (LocalNotification& n : out) {
        if (!info)
            break;
        // One guard per reminder: SQLite refuses to bind a new id to a statement that has not been
        // reset since its last step.
        SqliteResetGuard reset(info);
        info.Bind(1, n.identifier);
        while (info.Step() == SQLITE_ROW)
            n.userInfo[info.ColumnText(0)] = info.ColumnText(1);
    }
    return out;
}

// Sorted by time, so that IWatch finds the next reminder at the front; the id settles ties.
std::vector<LocalNotification> SqliteLocalNotifications::Pending() const {
    return Query(m_pendingStatement, std::string(kSelect) + " ORDER BY fire_at, id", std::nullopt);
}

// Takes what is due up to and including the current second. Each reminder is deleted as it is
// taken, so the next pass does not find it again.
std::vector<LocalNotification> SqliteLocalNotifications::TakeDue() {
    std::vector<LocalNotification> due =
        Query(m_dueStatement, std::string(kSelect) + " WHERE fire_at <= ?1 ORDER BY fire_at, id",
              ToSeconds(m_device.Now()));
    for (const LocalNotification& n : due)
        CancelLocalNotification(n.identifier);
    return due;
}

// A second watcher would compete for the same due reminders, so a running one is left alone.
void SqliteLocalNotifications::EnsureWatching() {
    if (m_watching && m_layer)
        return;
    Layer().StartCoroutine(IWatch());
}

Routine SqliteLocalNotifications::IWatch() {
    m_watching = true;
    while (true) {
        for (const LocalNotification& n : TakeDue()) {
            localNotificationReceived.Emit(n);
            Show(n);
        }
        // Read after the signals have gone out, since a listener may have scheduled or cancelled
        // reminders.
        std::vector<LocalNotification> pending = Pending();
        if (pending.empty()) {
            m_watching = false;
            co_return;  // the next schedule starts watching again
        }
        const double until =
            static_cast<double>(ToSeconds(pending.front().fireDate) - ToSeconds(m_device.Now()));
        // With checkEvery at 30, a reminder 12 seconds off waits 12, one 300 seconds off waits 30,
        // and one due already waits 1. The cap bounds how late a reminder scheduled during the
        // sleep can be noticed, as scheduling does not wake the watcher. checkEvery must be at
        // least 1, because std::clamp needs its bounds in order.
        co_await WaitForSecondsRealtime(std::clamp(until, 1.0, m_options.checkEvery));
    }
}

void SqliteLocalNotifications::Show(const LocalNotification& n) {
    ++m_shownCount;
    // The notice in the game is the fallback when the desktop is switched off in the options, has
    // no notifier, or fails to show the message.
    if (m_options.desktop && DesktopNotifier::Available() &&
        DesktopNotifier::Show("foursets", n.contentTitle, n.alertBody)) {
        return;
    }
    const std::string text =
        n.contentTitle.empty() ? n.alertBody : n.contentTitle + "\n" + n.alertBody;
    OverlayLayer& layer = Layer();
    // An older notice still waiting would hide the new one too early: with 5 seconds per notice
    // and a second one after 3, it would vanish after 2.
    if (m_noticeRoutine)
        layer.StopCoroutine(m_noticeRoutine);
    m_noticeRoutine = layer.StartCoroutine(INotice(text));
}

// The text is taken by value because the coroutine outlives the string that Show passes.
Routine SqliteLocalNotifications::INotice(std::string text) {
    m_notice->text = text;
    m_notice->object().SetActive(true);
    m_layer->SetRaised(true);
    co_await WaitForSecondsRealtime(m_options.noticeSeconds);
    m_notice->object().SetActive(false);
    m_layer->SetRaised(false);
    // Forgets the finished routine, so that the next Show does not try to stop it.
    m_noticeRoutine = {};
}

std::string SqliteLocalNotifications::noticeText() const {
    // The text stays in the widget after the notice is hidden, so visibility decides whether it
    // counts.
    if (!m_notice || !m_notice->object().activeSelf())
        return "";
    return m_notice->text;
}

}  // namespace fs
