#pragma once

#include <initializer_list>
#include <string>

namespace fs {

// What a store's file holds, looked at before the store opens it.
struct StoreFileCheck {
    enum State { Missing, Sound, Damaged, Busy } state = Missing;
    std::string why;  // for Damaged and Busy: what is wrong with it
};

// Looks at the SQLite file at `path` without changing it: missing; sound (a database that passes
// SQLite's quick check and holds every table of `tables`); busy (another connection kept its lock
// past the busy limit: nothing could be read, nothing is known of its state); or damaged: a file
// that is not a database, one whose pages fail the check, or one without a table of `tables` (an
// empty file included, when `tables` is not empty).
StoreFileCheck CheckStoreFile(const std::string& path, std::initializer_list<const char*> tables);

// Moves a damaged store out of the way, keeping it: the file goes to
// "<path>.damaged-YYYYMMDD-HHMMSS" (UTC; "-2", "-3"... when taken), its "-wal" and "-shm"
// companions along with it. Returns the new path; empty with `why` set when the file cannot be
// moved (then it stays where it is).
std::string SetStoreAside(const std::string& path, std::string* why);

// The newest file that SetStoreAside made of `path` (by its time stamp in the name), or empty.
std::string LatestSetAside(const std::string& path);

// A store found damaged on opening and kept aside, or found held by another copy of the game:
// the log's line and what the store reports. `what` names the store ("settings", "profile
// store"...).
struct SetAsideStore {
    std::string path;    // where the store lives
    std::string keptAs;  // where the damaged file went (empty: it could not be moved)
    std::string why;     // what was wrong with it
    bool busy = false;   // held by another connection: left as it is, neither read nor moved
};

// Checks the store at `path` and, when it is damaged, sets it aside and logs it as an error. A
// store that another connection keeps locked past the busy limit is not damaged: it is left in
// place and logged as open in another copy of the game. True when the path is free or sound
// afterwards (a fresh store can be opened there); false when a damaged file could not be moved
// or the store is busy. `report`, when given, is filled for a damaged or busy file.
bool SetAsideIfDamaged(const std::string& path, const char* what,
                       std::initializer_list<const char*> tables, SetAsideStore* report);

// The same for one of the device's stores, which then starts afresh: a damaged file is also
// told to the player (StoreNotices), as `shown` ("Device settings", ...). A busy one is left in
// place for the opening to report.
bool SetAsideDeviceStore(const std::string& path, const char* what, const char* shown);

}  // namespace fs
