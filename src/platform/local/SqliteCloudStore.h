#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/services/CloudKeyValueStore.h"
#include "platform/services/MainThread.h"

struct sqlite3;

namespace fs {

class SqliteStatement;

// The cloud key-value store of one account on this machine: one SQLite database (WAL,
// synchronous FULL), so a write returns only once it is on disk. Every row carries the sequence
// number of its last write and the instance that wrote it; a check every `pollInterval` seconds
// on a thread of its own (or PollNow) finds rows written by any other instance, another process
// or device in effect, and reports them as changed elsewhere on the main thread.
class SqliteCloudStore : public CloudKeyValueStore {
  public:
    // The path of a store kept in memory only (nothing else sees it).
    static constexpr const char* kInMemory = ":memory:";

    struct Options {
        std::string path;             // the account's database file
        bool failInitialise = false;  // report a failed initialisation (failure paths)
        double pollInterval = 0.5;    // seconds; 0: only PollNow checks
    };

    // One stored value, as ReadAll gives it.
    using Value = std::variant<bool, double, std::string>;

    SqliteCloudStore(Options options, PostToMain post);
    ~SqliteCloudStore() override;
    SqliteCloudStore(const SqliteCloudStore&) = delete;
    SqliteCloudStore& operator=(const SqliteCloudStore&) = delete;

    // Opens (or creates) the database; the answer is posted. An existing file that cannot be
    // read (not a database, damaged pages, no table of values: an empty file too) is moved aside
    // with SetStoreAside, logged, and the initialisation fails: nothing is created in its place
    // until InitialiseAfresh, in this run or a later one (a missing file next to one set aside
    // fails the same way). A file that another connection keeps locked past the busy limit fails
    // as busy (Damage().busy) and is left alone; the change check (or PollNow) then watches it
    // and initialises again once it can be read.
    void Initialise() override;
    void InitialiseAfresh() override;
    CloudStoreDamage Damage() const override { return m_damage; }
    // The account of the first write this store could not keep since it was made ("" while
    // every write was kept): a write or a group of writes that failed, or a group that could
    // not begin.
    const std::string& WriteFailure() const { return m_writeFailure; }
    void BeginWrites() override;
    bool EndWrites() override;

    bool GetBool(const std::string& key) const override;
    double GetDouble(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    void SetBool(const std::string& key, bool value) override;
    void SetDouble(const std::string& key, double value) override;
    void SetString(const std::string& key, const std::string& value) override;

    // Checks at once for rows written by other instances since the last check and posts one
    // changed-elsewhere notification with their keys (in the order of their latest writes) when
    // there are any. Returns the number of keys found. Before a successful initialisation it
    // only looks whether a store found busy can be read now, and then posts a new Initialise.
    int PollNow();

    // The database file of `account` in the data directory `dataDir`; characters other than
    // letters, digits, '-' and '_' are written as %XX, so the name stays inside "cloud/".
    static std::string PathFor(const std::string& dataDir, const std::string& account);
    // Reads every stored key and value of the file at `path`, read-only: nothing is created or
    // written. A missing file, or one created but without its table yet (an empty file), gives
    // an empty list. False, with `error`, when it cannot be read.
    static bool ReadAll(const std::string& path, std::vector<std::pair<std::string, Value>>* out,
                        std::string* error);

    const std::string& path() const { return m_options.path; }

  private:
    struct Row;
    bool EnsureOpen() const;
    void FailBusy() const;
    void WriteFailed(const std::string& what);
    bool Read(const std::string& key, int kind, Row* row) const;
    void Write(const std::string& key, int kind, const Value& value);
    void PollLoop();

    Options m_options;
    PostToMain m_post;
    std::string m_writer;  // this instance's mark on the rows it writes
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    // Main connection (main thread), opened on first use.
    mutable sqlite3* m_db = nullptr;
    mutable bool m_openFailed = false;
    mutable CloudStoreDamage m_damage;
    bool m_startAfresh = false;  // the player chose a new profile over one set aside
    int m_writeDepth = 0;        // BeginWrites nesting
    bool m_groupFailed = false;  // a write of the open group failed: none of it is kept
    std::string m_writeFailure;
    mutable std::unique_ptr<SqliteStatement> m_select;
    mutable std::unique_ptr<SqliteStatement> m_upsert;
    // A group's begin and commit, prepared once: a match writes two groups.
    mutable std::unique_ptr<SqliteStatement> m_begin;
    mutable std::unique_ptr<SqliteStatement> m_commit;
    bool m_initialised = false;
    mutable std::atomic<bool> m_waitingForLock{
        false};  // failed as busy: the change check looks again

    // The change check: its own connection, used under m_pollMutex.
    std::mutex m_pollMutex;
    sqlite3* m_pollDb = nullptr;
    std::unique_ptr<SqliteStatement> m_pollSelect;
    std::int64_t m_lastSeen = 0;

    std::thread m_pollThread;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;
};

}  // namespace fs
