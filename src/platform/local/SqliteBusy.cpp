/*
 * Makes SQLite connections wait for a locked database with growing pauses up to a shared limit,
 * and recognises the error codes of a lock. The limit and the observer are process-wide, hence the
 * atomic and the mutex.
 */
#include "platform/local/SqliteBusy.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

namespace fs {

namespace {
std::atomic<int> g_limitMs{0};
std::mutex g_observerMutex;
std::function<void()> g_observer;

// SQLite's busy handler: `count` is the number of earlier calls for this lock. Sleeps a little
// longer each time, as SQLite's own timeout does, and gives up once the sleeps reach the limit.
int OnBusy(void*, int count) {
    if (count == 0) {
        // Copied under the lock but called outside it, so an observer may itself replace the
        // observer without deadlock.
        std::function<void()> observer;
        {
            std::lock_guard lock(g_observerMutex);
            observer = g_observer;
        }
        if (observer)
            observer();
    }
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kDelays));
    // The time slept is recomputed from count, so no state is kept per connection. Count 3 gives 1
    // + 2 + 5 = 8 ms; count 14 gives 328 for the whole table plus 2 * 100 = 528 ms.
    int waited = 0;
    for (int i = 0; i < count && i < kSteps; ++i)
        waited += kDelays[i];
    if (count >= kSteps)
        waited += (count - kSteps) * kDelays[kSteps - 1];
    const int limit = StoreBusyLimitMs();
    if (waited >= limit)
        return 0;
    int delay = count < kSteps ? kDelays[count] : kDelays[kSteps - 1];
    // Shortens the last sleep to land on the limit: with 8 ms slept and a limit of 12, the pause
    // is 4 instead of 10.
    if (waited + delay > limit)
        delay = limit - waited;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}
}  // namespace

int StoreBusyLimitMs() {
    int limit = g_limitMs.load(std::memory_order_relaxed);
    // Zero or a negative setting restores the default.
    return limit > 0 ? limit : kStoreBusyLimitMs;
}

void WaitWhenBusy(sqlite3* db) {
    if (db)
        sqlite3_busy_handler(db, OnBusy, nullptr);
}

bool IsBusyCode(int code) {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, reduces to
    // 5, SQLITE_BUSY.
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool IsBusy(sqlite3* db) {
    return db && IsBusyCode(sqlite3_extended_errcode(db));
}

void SetStoreBusyLimitForTests(int milliseconds) {
    g_limitMs.store(milliseconds, std::memory_order_relaxed);
}

void SetStoreBusyObserverForTests(std::function<void()> observer) {
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

}  // namespace fs
