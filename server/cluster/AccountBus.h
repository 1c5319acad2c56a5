#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "server/accounts/AccountFanout.h"
#include "server/cluster/RedisLink.h"

namespace fs::server::cluster {

// The channel on which the nodes of a cluster tell each other of accounts' changes.
inline constexpr const char* kAccountChannel = "fs:accounts";

// One message on the channel: the node that made the change, the account, and what changed.
struct AccountMessage {
    std::string node;
    accounts::AccountNews news;
    bool stale = false;  // the node could not tell some changes of the account: read it again
};
// The message as it goes on the channel: the node id, the account id and the kind ("news" or
// "stale") on a line each, then each change as the account reply a connection is pushed
// (`profile_changed`, `session_ended`), one per line.
std::string EncodeAccountMessage(const AccountMessage& message);
// The message in `text`, or nullopt when it is not one (anything but pushed replies in it
// included).
std::optional<AccountMessage> DecodeAccountMessage(std::string_view text);

// The account changes of a node go to the other nodes over Redis pub/sub, and theirs come to
// it. Publishing runs on a thread of its own with its own connection; hearing on another, with
// a connection that does nothing but subscribe. A change that cannot be published (Redis
// away) is dropped, and its account is remembered: once Redis is back the node publishes a
// `stale` message for it, on which the other nodes read the account again. A node whose
// subscription broke subscribes again every `retry` and then calls `caughtUp`, so that its
// connections read what they missed meanwhile.
class AccountBus : public accounts::AccountFanout {
  public:
    struct Options {
        RedisAddress redis;
        std::string nodeId;
        std::chrono::milliseconds timeout{1000};  // of one Redis round trip
        std::chrono::milliseconds retry{1000};    // between attempts to reach Redis again
        // A message from another node (on the hearing thread).
        std::function<void(const AccountMessage&)> heard;
        // Subscribed again after a time without the subscription (on the hearing thread).
        std::function<void()> caughtUp;
        std::function<void()> onRedisError;           // counts an error (may be empty)
        std::function<void(const std::string&)> log;  // one line (may be empty)
    };
    explicit AccountBus(Options options);
    // Stops (see Stop).
    ~AccountBus() override;

    // Starts both threads.
    void Start();
    // Ends both threads, dropping what is not published yet. Any thread but the bus's own.
    void Stop();
    void Publish(accounts::AccountNews news) override;

  private:
    void Publishing();
    void Hearing();
    // Subscribes on a fresh connection and hears until it breaks or the bus stops; `lost`
    // tells whether a time without the subscription came before and comes after.
    void HearOnce(bool& lost, bool& reported);
    // Waits `retry` or until the bus stops; whether it goes on.
    bool Pause();
    void Failed(const std::string& error, bool& reported);
    void Log(const std::string& line);

    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<std::int64_t, std::string>> m_outbox;  // accounts, encoded messages
    std::set<std::int64_t> m_stale;                             // accounts with a change not told
    bool m_stop = false;
    std::thread m_publisher;
    std::thread m_hearer;
};

}  // namespace fs::server::cluster
