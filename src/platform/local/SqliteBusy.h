#pragma once

#include <functional>

struct sqlite3;

namespace fs {

// How long a local store waits, in milliseconds, for a lock that another connection holds before
// the statement fails as busy. Another copy of the game holds a store's lock only while it
// writes or checkpoints, far less than this; a lock held longer is somebody keeping the file.
constexpr int kStoreBusyLimitMs = 5000;

// The limit in effect (kStoreBusyLimitMs unless a test set another).
int StoreBusyLimitMs();

// Makes `db` wait for a lock held elsewhere, up to the busy limit, instead of failing at once.
void WaitWhenBusy(sqlite3* db);

// Whether `code` (a result or extended result code) means that another connection holds the
// lock: SQLITE_BUSY or SQLITE_LOCKED.
bool IsBusyCode(int code);
// Whether the last failure on `db` was a lock held elsewhere.
bool IsBusy(sqlite3* db);

// For tests: the limit every connection set up by WaitWhenBusy waits for from now on (0: the
// default), and a call made on the waiting thread when a wait begins (nullptr: none).
void SetStoreBusyLimitForTests(int milliseconds);
void SetStoreBusyObserverForTests(std::function<void()> observer);

}  // namespace fs
