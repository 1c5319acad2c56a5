#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/remote/AccountClient.h"
#include "platform/services/CloudKeyValueStore.h"
#include "platform/services/MainThread.h"
#include "protocol/RateLimiter.h"

struct sqlite3;

namespace fs {

// The cloud key-value store of an account on the account service, with a local copy so the
// game starts and plays without the network. The copy (one SQLite file) holds the server's
// last known value of every key and the queue of this device's writes not yet acknowledged, in
// order. Counters ("COIN", "EXPERIENCE", "WON", "LOST") leave as signed changes against the
// value this device last saw, so the server adds up what every device earned; other keys are
// sent as they are. Each queued write is numbered, so a write sent again after a broken link
// is applied once. A value that changes for any other reason than this device's own write is
// reported as changed elsewhere.
//
// Initialise answers true at once when the copy has been filled from the server before (the
// game may play offline); otherwise it waits for the first profile from the server, and answers
// false when the owner reports that signing in failed.
class RemoteCloudStore : public CloudKeyValueStore {
  public:
    using Value = std::variant<bool, double, std::string>;

    RemoteCloudStore(std::string path, AccountClient& client, PostToMain post);
    ~RemoteCloudStore() override;
    RemoteCloudStore(const RemoteCloudStore&) = delete;
    RemoteCloudStore& operator=(const RemoteCloudStore&) = delete;

    void Initialise() override;
    bool GetBool(const std::string& key) const override;
    double GetDouble(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    void SetBool(const std::string& key, bool value) override;
    void SetDouble(const std::string& key, double value) override;
    void SetString(const std::string& key, const std::string& value) override;

    // --- told by the owner of the connection (main thread) ---
    // The connection is signed in to the account: fetch the profile, then send the queue.
    void SignedIn();
    // Signing in failed or the connection ended: writes stay queued.
    void SignedOut(bool signInFailed);
    // A message the server pushed.
    void Pushed(const protocol::AccountReply& reply);
    // Sends the queued writes that the pace allows: at most kInFlight unanswered, and no more
    // than the server's message rate takes. Called by the store itself and, for the writes held
    // back, by the owner every frame or so.
    void Pump();

    // Moves the store to another local copy (another account); only before it is opened.
    bool Retarget(std::string path);
    // Writes waiting for the server's acknowledgement.
    std::size_t pending() const { return m_queue.size(); }
    // The copy has been filled from the server at least once.
    bool synced() const { return m_synced; }
    // The profile of the current sign-in has arrived and been merged.
    bool fresh() const { return m_fresh; }
    // The local copy of the account at `dataDir` on the server `url`, one file per server and
    // account, inside "remote/".
    static std::string PathFor(const std::string& dataDir, const std::string& url,
                               const std::string& account);

  private:
    struct Op {
        std::int64_t id = 0;
        std::string key;
        bool add = false;
        Value value;
    };
    bool Open();
    Value View(const std::string& key) const;
    std::optional<Value> ViewIfAny(const std::string& key) const;
    void Write(const std::string& key, const Value& value);
    void SendQueue();
    void Acknowledged(std::int64_t id, const protocol::AccountReply& reply);
    // Takes a server entry; returns whether the game's view of the key changed.
    bool Adopt(const protocol::ProfileEntry& entry);
    void StoreServer(const std::string& key, const Value& value, std::int64_t seq);
    void Announce(CloudChangeReason reason, std::vector<std::string> keys);

    std::string m_path;
    AccountClient& m_client;
    PostToMain m_post;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    sqlite3* m_db = nullptr;
    std::string m_device;
    bool m_initialised = false;  // the initialised notification has been given
    bool m_initialising = false;
    bool m_synced = false;
    bool m_online = false;
    bool m_fresh = false;
    std::map<std::string, Value> m_server;
    std::map<std::string, std::int64_t> m_seq;
    std::deque<Op> m_queue;
    std::int64_t m_sentUpTo = 0;  // ids up to this one are on their way
    int m_inFlight = 0;
    protocol::RateLimiter m_pace{30, 40};  // writes a second, and at once: under the server's 50
};

}  // namespace fs
