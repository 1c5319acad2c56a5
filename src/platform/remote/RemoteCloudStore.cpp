/*
 * Keeps two layers per key, the server's last known value and this device's unacknowledged writes,
 * both in SQLite and mirrored in memory. Reads fold the queue over the server value, so a write
 * shows at once. Write stores an operation on disk, then in memory, and SendQueue sends it once
 * the store is online and has been synced. Its answer removes it in Acknowledged, while Adopt
 * takes in server entries by sequence number. SignedIn fetches the profile before resending
 * whatever is still queued. Request callbacks hold a weak pointer to m_alive and do nothing once
 * the store is gone.
 */
#include "platform/remote/RemoteCloudStore.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "platform/engine/Log.h"
#include "platform/local/SqliteOpen.h"
#include "platform/local/SqliteStatement.h"
#include "protocol/ProfileKeys.h"

namespace fs {

namespace p = protocol;

namespace {

// The value columns have no declared type, so SQLite keeps what was bound and `kind` tells how to
// read it. AUTOINCREMENT matters: ids go to the server as operation numbers, and without it an
// emptied queue would start again at 1 and reuse them.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS server(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value, "
    "  seq INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS queue(id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, "
    "  kind INTEGER NOT NULL, value, add_to INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);";

// The variant's index is written to disk: 0 for bool, 1 for double, 2 for string. Reordering the
// alternatives of Value would misread existing copies, and ColumnValue must match.
int KindOf(const RemoteCloudStore::Value& v) {
    return static_cast<int>(v.index());
}

void BindValue(SqliteStatement& st, int i, const RemoteCloudStore::Value& v) {
    if (const bool* b = std::get_if<bool>(&v)) {
        st.Bind(i, std::int64_t{*b ? 1 : 0});
    } else if (const double* d = std::get_if<double>(&v)) {
        st.Bind(i, *d);
    } else {
        st.Bind(i, std::get<std::string>(v));
    }
}

RemoteCloudStore::Value ColumnValue(const SqliteStatement& st, int kindColumn, int valueColumn) {
    switch (st.ColumnInt(kindColumn)) {
        case 0:
            return st.ColumnInt(valueColumn) != 0;
        case 1:
            return st.ColumnDouble(valueColumn);
        default:
            return st.ColumnText(valueColumn);
    }
}

// Whether a value of this type may be written under `key`: any type for a key outside the
// profile, the key's own type for a profile key.
bool TypeFits(const p::ProfileKey* key, const RemoteCloudStore::Value& v) {
    if (!key)
        return true;
    switch (key->kind) {
        case p::ProfileKind::Flag:
            return std::holds_alternative<bool>(v);
        case p::ProfileKind::Text:
            return std::holds_alternative<std::string>(v);
        // Counters and peaks come here; Write relies on this check when it takes a counter's value
        // with std::get<double>.
        default:
            return std::holds_alternative<double>(v);
    }
}

// Turns any text into a single path component: "a.b/c" becomes "a%2Eb%2Fc". The percent sign is
// escaped too, so different texts give different names. The unsigned loop variable keeps bytes
// above 127 at two hex digits, which is what buf has room for.
std::string Encoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace

std::string RemoteCloudStore::PathFor(const std::string& dataDir, const std::string& url,
                                      const std::string& account) {
    return dataDir + "/remote/" + Encoded(url) + "/" + Encoded(account) + ".sqlite";
}

RemoteCloudStore::RemoteCloudStore(std::string path, AccountClient& client, PostToMain post)
    : m_path(std::move(path)), m_client(client), m_post(std::move(post)) {}

RemoteCloudStore::~RemoteCloudStore() {
    // Dropped first, so a reply or posted call that arrives later finds the weak pointer empty and
    // does not touch this object.
    m_alive.reset();
    sqlite3_close(m_db);
}

bool RemoteCloudStore::Retarget(std::string path) {
    // Once the copy is open, only the path already in use is accepted.
    if (m_db)
        return path == m_path;
    m_path = std::move(path);
    return true;
}

bool RemoteCloudStore::Open() {
    if (m_db)
        return true;
    std::string why;
    // With synchronous=FULL in WAL mode each commit is flushed to disk, so a queued write survives
    // a power cut once its insert is done.
    m_db = OpenSqliteStore(m_path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", kSchema,
                           true, &why);
    if (!m_db) {
        Log::Alert("the profile's local copy cannot be opened: ", why);
        return false;
    }
    SqliteStatement server(m_db, "SELECT key, kind, value, seq FROM server");
    while (server.Step() == SQLITE_ROW) {
        m_server[server.ColumnText(0)] = ColumnValue(server, 1, 2);
        m_seq[server.ColumnText(0)] = server.ColumnInt(3);
    }
    // The order by id has to be restored: ViewIfAny applies the writes in sequence and SendQueue
    // compares ids with m_sentUpTo.
    SqliteStatement queue(m_db, "SELECT id, key, kind, value, add_to FROM queue ORDER BY id");
    while (queue.Step() == SQLITE_ROW) {
        m_queue.push_back({queue.ColumnInt(0), queue.ColumnText(1), queue.ColumnInt(4) != 0,
                           ColumnValue(queue, 2, 3)});
    }
    SqliteStatement meta(m_db, "SELECT name, value FROM meta");
    while (meta.Step() == SQLITE_ROW) {
        if (meta.ColumnText(0) == "device")
            m_device = meta.ColumnText(1);
        if (meta.ColumnText(0) == "synced")
            m_synced = meta.ColumnText(1) == "1";
    }
    // Made once per local copy: 8 random bytes written as 16 hex digits. Together with the queue
    // id it identifies a write to the server, so it must stay the same across restarts.
    if (m_device.empty()) {
        unsigned char bytes[8];
        randombytes_buf(bytes, sizeof bytes);
        char hex[sizeof bytes * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        m_device = hex;
        SqliteStatement put(m_db, "INSERT OR REPLACE INTO meta(name, value) VALUES('device', ?)");
        put.Bind(1, m_device);
        put.Step();
    }
    return true;
}

void RemoteCloudStore::Initialise() {
    if (m_initialised || m_initialising)
        return;
    bool ok = Open();
    if (ok && !m_synced && !m_online) {
        // Nothing to play on yet: the answer waits for the server.
        m_initialising = true;
        return;
    }
    // Online but not yet filled: SignedIn asks for the profile, and its answer gives the
    // notification.
    if (ok && !m_synced) {
        m_initialising = true;
        return SignedIn();
    }
    // Reached when the copy was synced before, or when it could not be opened, in which case
    // listeners get false.
    m_initialised = true;
    std::weak_ptr<int> alive = m_alive;
    m_post([this, alive, ok] {
        if (alive.lock())
            initialised.Emit(ok);
    });
}

// Applies the queued writes for the key, oldest first, to the server's value. With 100 from the
// server and queued additions of 5 and 10 the result is 115; for a peak, 7 from the server and a
// queued 5 stay 7. Empty means that neither layer knows the key.
std::optional<RemoteCloudStore::Value> RemoteCloudStore::ViewIfAny(const std::string& key) const {
    const p::ProfileKey* k = p::FindProfileKey(key);
    std::optional<Value> v;
    if (auto it = m_server.find(key); it != m_server.end())
        v = it->second;
    for (const Op& op : m_queue) {
        if (op.key != key)
            continue;
        if (op.add) {
            v = (v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : 0.0) +
                std::get<double>(op.value);
        } else if (k && k->kind == p::ProfileKind::Peak && v &&
                   std::holds_alternative<double>(*v)) {
            v = std::max(std::get<double>(*v), std::get<double>(op.value));
        } else {
            v = op.value;
        }
    }
    return v;
}

RemoteCloudStore::Value RemoteCloudStore::View(const std::string& key) const {
    // An unknown key reads as a default Value, which is the bool false; the typed getters turn any
    // type mismatch into false, 0 or an empty string.
    return ViewIfAny(key).value_or(Value{});
}

bool RemoteCloudStore::GetBool(const std::string& key) const {
    Value v = View(key);
    return std::holds_alternative<bool>(v) && std::get<bool>(v);
}

double RemoteCloudStore::GetDouble(const std::string& key) const {
    Value v = View(key);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
}

std::string RemoteCloudStore::GetString(const std::string& key) const {
    Value v = View(key);
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

void RemoteCloudStore::SetBool(const std::string& key, bool value) {
    Write(key, value);
}
void RemoteCloudStore::SetDouble(const std::string& key, double value) {
    Write(key, value);
}
void RemoteCloudStore::SetString(const std::string& key, const std::string& value) {
    Write(key, value);
}

void RemoteCloudStore::Write(const std::string& key, const Value& value) {
    if (!Open())
        return;
    const p::ProfileKey* k = p::FindProfileKey(key);
    if (!TypeFits(k, value)) {
        Log::Error("a profile write of the wrong type for ", key, " was dropped");
        return;
    }
    // Sequence 0 and no queue entry: Adopt ignores keys outside the profile, so a server entry
    // does not replace this value.
    if (!k) {
        // Not part of the profile: kept on this device only.
        StoreServer(key, value, 0);
        m_server[key] = value;
        return;
    }
    Op op{0, key, k->kind == p::ProfileKind::Counter, value};
    if (op.add) {
        // The change is taken against the current view, queued writes included. Setting 130 over a
        // view of 100 queues +30; if the server has meanwhile reached 150, the sum becomes 180.
        op.value = std::get<double>(value) - GetDouble(key);
        // A change of zero is left out, unless the key is still unknown; then the +0 is queued and
        // gives it a value.
        if (std::get<double>(op.value) == 0 && ViewIfAny(key))
            return;
    }
    // Disk comes before memory: when the insert fails the write is dropped and the view stays as
    // it was.
    SqliteStatement put(m_db, "INSERT INTO queue(key, kind, value, add_to) VALUES(?, ?, ?, ?)");
    put.Bind(1, key).Bind(2, std::int64_t{KindOf(op.value)});
    BindValue(put, 3, op.value);
    put.Bind(4, std::int64_t{op.add ? 1 : 0});
    if (put.Step() != SQLITE_DONE) {
        Log::Alert("the profile's local copy cannot keep a write: ", sqlite3_errmsg(m_db));
        return;
    }
    op.id = sqlite3_last_insert_rowid(m_db);
    m_queue.push_back(std::move(op));
    SendQueue();
}

void RemoteCloudStore::Pump() {
    SendQueue();
}

void RemoteCloudStore::SendQueue() {
    constexpr int kInFlight = 16;
    if (!m_online || !m_synced)
        return;
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    for (const Op& op : m_queue) {
        if (op.id <= m_sentUpTo)
            continue;
        // The pace is asked only when a slot is free, so a full window uses none of it. What is
        // left over goes out on a later answer or Pump.
        if (m_inFlight >= kInFlight || !m_pace.Take(now))
            return;
        m_sentUpTo = op.id;
        ++m_inFlight;
        p::WriteProfile w;
        w.key = op.key;
        w.add = op.add;
        w.value = std::visit([](const auto& x) -> p::ProfileValue { return x; }, op.value);
        w.device = m_device;
        // A resent write carries the same device and number as the first time, since both are
        // stored in the copy.
        w.op = op.id;
        std::weak_ptr<int> alive = m_alive;
        m_client.Request(w, [this, alive, id = op.id](const p::AccountReply& reply) {
            if (!alive.lock())
                return;
            // SignedIn and SignedOut set the count to zero, and answers to earlier requests may
            // still follow, hence the lower bound.
            m_inFlight = std::max(0, m_inFlight - 1);
            Acknowledged(id, reply);
            SendQueue();
        });
    }
}

void RemoteCloudStore::Acknowledged(std::int64_t id, const p::AccountReply& reply) {
    auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Op& op) { return op.id == id; });
    // Nothing to do when an earlier answer already removed this write, as can happen after a
    // resend.
    if (it == m_queue.end())
        return;
    const std::string key = it->key;
    if (const auto* refused = std::get_if<p::AccountRefused>(&reply)) {
        // These refusals do not judge the write itself, so it stays queued. With m_sentUpTo at 12
        // and write 10 refused, the mark drops to 9 and 10 to 12 are due again.
        if (refused->code == kAccountOffline || refused->code == p::acc::kNotSignedIn ||
            refused->code == p::acc::kInternal || refused->code == p::acc::kBusy) {
            // Sent again after the next sign-in.
            m_sentUpTo = std::min(m_sentUpTo, id - 1);
            return;
        }
        Log::Error("the server refused a profile write of ", key, ": ", refused->message);
    }
    // Taken while the write still counts, so only the net effect is announced. With 100 from the
    // server and +30 queued the view is 130; an answer of 130 is silent, one of 150 is reported.
    // After a final refusal the view falls back to the server's value, and that is reported too.
    const Value before = View(key);
    SqliteStatement del(m_db, "DELETE FROM queue WHERE id = ?");
    del.Bind(1, id);
    del.Step();
    m_queue.erase(it);
    if (const auto* written = std::get_if<p::ProfileWritten>(&reply))
        Adopt(written->entry);
    if (View(key) != before)
        Announce(CloudChangeReason::FromServer, {key});
}

bool RemoteCloudStore::Adopt(const p::ProfileEntry& entry) {
    if (!p::FindProfileKey(entry.key))
        return false;
    auto seq = m_seq.find(entry.key);
    // Entries may arrive late or twice; with sequence 8 held, 7 and 8 are ignored, so an old value
    // cannot replace a newer one.
    if (seq != m_seq.end() && seq->second >= entry.seq)
        return false;
    const Value before = View(entry.key);
    Value v = std::visit([](const auto& x) -> Value { return x; }, entry.value);
    m_server[entry.key] = v;
    m_seq[entry.key] = entry.seq;
    StoreServer(entry.key, v, entry.seq);
    // Compares views, not server values: a peak going from 700 to 800 on the server under a queued
    // 900 still reads 900, which is no change.
    return View(entry.key) != before;
}

void RemoteCloudStore::StoreServer(const std::string& key, const Value& value, std::int64_t seq) {
    SqliteStatement put(m_db,
                        "INSERT OR REPLACE INTO server(key, kind, value, seq) VALUES(?, ?, ?, ?)");
    put.Bind(1, key).Bind(2, std::int64_t{KindOf(value)});
    BindValue(put, 3, value);
    put.Bind(4, seq);
    put.Step();
}

void RemoteCloudStore::Announce(CloudChangeReason reason, std::vector<std::string> keys) {
    // Until the initialised notification has been given, changes are merged silently.
    if (!m_initialised || keys.empty())
        return;
    changedElsewhere.Emit(reason, keys);
}

void RemoteCloudStore::SignedIn() {
    m_online = true;
    if (!Open())
        return;
    std::weak_ptr<int> alive = m_alive;
    m_client.Request(p::GetProfile{}, [this, alive](const p::AccountReply& reply) {
        if (!alive.lock())
            return;
        const auto* profile = std::get_if<p::ProfileSnapshot>(&reply);
        if (!profile) {
            // Only an Initialise still waiting for its first profile is answered with false.
            if (m_initialising && !m_synced) {
                m_initialising = false;
                m_initialised = true;
                initialised.Emit(false);
            }
            return;
        }
        std::vector<std::string> changed;
        for (const p::ProfileEntry& e : profile->entries) {
            if (Adopt(e))
                changed.push_back(e.key);
        }
        // Remembered before m_synced is set, because it selects the reason announced below.
        const bool first = !m_synced;
        m_fresh = true;
        if (first) {
            m_synced = true;
            SqliteStatement put(m_db,
                                "INSERT OR REPLACE INTO meta(name, value) VALUES('synced', '1')");
            put.Step();
        }
        // Whatever is still queued counts as unsent again, including writes whose answers were
        // lost with the last connection. m_synced must be set by now, or SendQueue would return at
        // once.
        m_sentUpTo = 0;
        m_inFlight = 0;
        SendQueue();
        // A waiting Initialise gets its notification in place of a list of changed keys.
        if (m_initialising) {
            m_initialising = false;
            m_initialised = true;
            initialised.Emit(true);
        } else {
            Announce(first ? CloudChangeReason::InitialSync : CloudChangeReason::FromServer,
                     std::move(changed));
        }
    });
}

// The queue stays whole and its marks are reset, so the next sign-in sends it from the start. Only
// a failed sign-in ends a waiting Initialise; after a lost link it goes on waiting.
void RemoteCloudStore::SignedOut(bool signInFailed) {
    m_online = false;
    m_inFlight = 0;
    m_fresh = false;
    m_sentUpTo = 0;
    if (signInFailed && m_initialising && !m_synced) {
        m_initialising = false;
        m_initialised = true;
        initialised.Emit(false);
    }
}

void RemoteCloudStore::Pushed(const p::AccountReply& reply) {
    if (const auto* changed = std::get_if<p::ProfileChanged>(&reply)) {
        if (Adopt(changed->entry))
            Announce(CloudChangeReason::FromServer, {changed->entry.key});
    } else if (std::holds_alternative<p::SessionEnded>(reply)) {
        SignedOut(false);
    }
}

}  // namespace fs
