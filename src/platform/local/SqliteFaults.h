#pragma once

namespace fs {

// For tests of what a full disk or a read-only store does to a run. When the environment
// variable FOURSETS_STORE_FAULT is "full:N", every write of this process to a store's database,
// WAL or journal after its first N writes fails as on a full disk (SQLITE_FULL); when it is
// "readonly", every store's database opens read-only, as one this process may not write
// ("readonly:NAME": only the databases whose file name ends with NAME).
// Without the variable (or with any other value) it does nothing. Called before a store opens;
// the first call decides for the whole process.
void InstallStoreFaults();

}  // namespace fs
