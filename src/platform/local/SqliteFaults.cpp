/*
 * Puts a thin file system layer between SQLite and its default one, to refuse writes or force
 * read-only databases when an environment variable asks for it. InstallStoreFaults runs Install
 * once, which parses the variable, fills the method tables and makes the layer SQLite's default,
 * so it has to come before the stores open. Open places the real file behind a FaultFile header,
 * and the file functions find it there and forward to it. The faults themselves are in Open and
 * Write.
 */
#include "platform/local/SqliteFaults.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace fs {

namespace {

// A file of the faulty file system: the real file follows this header in the same block.
struct FaultFile {
    // Must stay the first member: SQLite passes sqlite3_file pointers, and the functions below
    // cast them back to FaultFile.
    sqlite3_file base;
    bool counted;  // a database, WAL or journal: its writes count towards the limit
    // The address just past this struct; szOsFile in Install reserves the room for it.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

// Apart from g_writes, this code sets these in Install, before the layer is registered, so they
// need no lock. g_writes is atomic because connections on several threads may write at once.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
bool g_readOnly = false;
std::string g_readOnlyName;      // only databases whose name ends so (empty: every one)
long long g_writesAllowed = -1;  // -1: no limit
std::atomic<long long> g_writes{0};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<FaultFile*>(f)->Real();
}

int Close(sqlite3_file* f) {
    int rc = Real(f)->pMethods->xClose(Real(f));
    // A null pMethods marks the file as not open for SQLite.
    f->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return Real(f)->pMethods->xRead(Real(f), buf, n, at);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    // fetch_add gives the count before this write: with a limit of 2 the writes that see 0 and 1
    // pass, and the one that sees 2 fails like those after it. Files that are not counted leave
    // the count alone, as the tests stop before it.
    if (reinterpret_cast<FaultFile*>(f)->counted && g_writesAllowed >= 0 &&
        g_writes.fetch_add(1) >= g_writesAllowed)
        return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// The WAL index lives in this shared memory, so updates to it do not pass through Write and are
// not counted.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;  // no memory mapping: every read goes through Read
    return SQLITE_OK;
}
// Fetch hands out no pages, so there is nothing to give back.
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<FaultFile*>(f);
    // Stays null unless the real open succeeds, so that SQLite does not call Close on a file that
    // never opened.
    file->base.pMethods = nullptr;
    file->counted =
        (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
    // SQLite passes a null name for temporary files, hence the test before the string is looked
    // at.
    const bool named =
        g_readOnlyName.empty() || (name && std::string_view(name).ends_with(g_readOnlyName));
    // Dropping CREATE along with READWRITE makes a missing database fail to open instead of being
    // created. WAL and journal files keep their flags.
    if (g_readOnly && named && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    int rc = g_real->xOpen(g_real, name, file->Real(), flags, outFlags);
    if (rc == SQLITE_OK)
        file->base.pMethods = &g_methods;
    return rc;
}

// Here and below the real layer is passed to its own functions in place of this one, since it may
// keep data of its own there.
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_real->xDelete(g_real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return g_real->xRandomness(g_real, n, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
    return g_real->xSleep(g_real, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return g_real->xCurrentTime(g_real, out);
}
int GetLastError(sqlite3_vfs*, int n, char* out) {
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_real->xCurrentTimeInt64(g_real, out);
}

void Install() {
    const char* fault = std::getenv("FOURSETS_STORE_FAULT");
    if (!fault)
        return;
    const std::string what = fault;
    if (what == "readonly" || what.rfind("readonly:", 0) == 0) {
        g_readOnly = true;
        // The prefix with its colon is nine characters: "readonly:kv.sqlite" leaves "kv.sqlite",
        // while "readonly:" leaves the name empty and so matches every database.
        if (what.size() > 9)
            g_readOnlyName = what.substr(9);
    } else if (what.rfind("full:", 0) == 0) {
        char* end = nullptr;
        long long n = std::strtoll(what.c_str() + 5, &end, 10);
        // The rest must be a whole number of at least 0. "full:3" allows three writes and "full:0"
        // none, while "full:", "full:3x" and "full:-1" install nothing.
        if (end == what.c_str() + 5 || *end != '\0' || n < 0)
            return;
        g_writesAllowed = n;
    } else {
        return;
    }
    // Looked up before registering; afterwards the default would be this layer, and it would
    // forward to itself.
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        return;
    g_methods = {};
    // Version 3 tells SQLite that the table reaches as far as xFetch and xUnfetch; version 2 of
    // the layer below reaches xCurrentTimeInt64.
    g_methods.iVersion = 3;
    g_methods.xClose = Close;
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xFileSize = FileSize;
    g_methods.xLock = Lock;
    g_methods.xUnlock = Unlock;
    g_methods.xCheckReservedLock = CheckReservedLock;
    g_methods.xFileControl = FileControl;
    g_methods.xSectorSize = SectorSize;
    g_methods.xDeviceCharacteristics = DeviceCharacteristics;
    g_methods.xShmMap = ShmMap;
    g_methods.xShmLock = ShmLock;
    g_methods.xShmBarrier = ShmBarrier;
    g_methods.xShmUnmap = ShmUnmap;
    g_methods.xFetch = Fetch;
    g_methods.xUnfetch = Unfetch;
    g_vfs = {};
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file, enough for the header and the real file behind
    // it.
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "foursets-faults";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 1 makes this the default layer. SQLite keeps the pointer, so g_vfs has to be a global.
    sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace

void InstallStoreFaults() {
    // A thread that arrives during the first call waits until the layer is registered.
    static std::once_flag once;
    std::call_once(once, Install);
}

}  // namespace fs
