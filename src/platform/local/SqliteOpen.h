#pragma once

#include <string>

struct sqlite3;

namespace fs {

// Opens (creating) the SQLite database at `path` for one of the local stores: the busy wait
// (WaitWhenBusy), then `pragmas`, then `schema`. With `createParent` its folder is made first. A
// missing store is made whole under another name and only then put at `path`, so a process
// killed while making it never leaves a store without its tables there. nullptr when any step
// fails, with `why` set to SQLite's account of it and `busy` (when given) telling whether the
// cause was another connection holding the lock past the busy limit.
sqlite3* OpenSqliteStore(const std::string& path, const char* pragmas, const char* schema,
                         bool createParent, std::string* why, bool* busy = nullptr);

}  // namespace fs
