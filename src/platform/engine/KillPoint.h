#pragma once

namespace fs {

// A point where a crash test may end the process. When the environment variable
// FOURSETS_KILL_AT is "NAME" or "NAME:N" and `name` is NAME, the process sends itself SIGKILL on
// the first (or the N-th) pass: nothing after it runs, as when the machine loses power there.
// Without the variable it does nothing.
void KillPoint(const char* name);

}  // namespace fs
