#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/AccountMessages.h"
#include "server/accounts/AccountFanout.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/GuessGuard.h"
#include "server/accounts/Passwords.h"

namespace fs::server::accounts {

// What the account service is started with.
struct AccountConfig {
    // The database: a SQLite file (created when missing) or a postgresql:// URI.
    std::string path;
    PasswordCost cost;
    double tokenSeconds = 30 * 86400.0;  // lifetime of a session token
    // Wrong passwords slow further attempts from their address and on their account (see
    // GuessGuard): the first wait, doubling up to the longest; 0 turns the waits off.
    double guessDelay = 1.0;
    double guessMaxDelay = 60.0;
    double guessForgetSeconds = 900;  // an address or account forgets its wrong passwords
    double failedSignInDelay = 1.0;   // seconds a refused password waits before its answer
    int workers = 2;                  // threads that hash passwords
    // Requests that hash a password (sign-up, sign-in, password change), waiting or running:
    // of one connection, and of all connections of one address.
    int hashingPerConnection = 1;
    int hashingPerAddress = 4;
    std::size_t maxValueBytes = 32 * 1024;  // one text value of the profile
    std::size_t maxAchievements = 256;      // achievements of one account
    int maxLeaderboardRows = 100;
    std::size_t maxLeaderboardBytes = 64 * 1024;  // encoded bytes of one leaderboard answer
    std::vector<std::string> leaderboards = {"ExperienceLeaderboard"};
    // Where the service writes its log lines (never a password or a token).
    std::function<void(const std::string&)> log;
    // Told the seconds of each request from its arrival to the end of its handling (on a
    // worker thread); may be empty.
    std::function<void(double)> timed;
    // Told of each failure of a database server (PostgreSQL); may be empty.
    std::function<void()> storeError;
};

class AccountService;

// The account side of one connection. Its requests are carried out in order on a strand of
// the service's store threads; a request that hashes a password leaves the strand for the
// hashing threads and the connection's next request waits until it is done, while other
// connections' requests go on. Answers and the changes of its account go out through `send`.
class AccountLink : public std::enable_shared_from_this<AccountLink> {
  public:
    using Send = std::function<void(std::string frame)>;
    AccountLink(AccountService& service, std::string address, Send send);
    ~AccountLink();

    // Queues one request (any thread).
    void Handle(protocol::AccountRequest request);
    // The account this link is signed in to (0: none); any thread.
    std::int64_t SignedInAccount();
    // The connection has ended: the link is signed out, its waiting requests are dropped
    // (a password being hashed is not used), and it sends nothing more (any thread).
    void Detach();

  private:
    friend class AccountService;
    struct Hashing;  // a hashing request's place in the limits, given back when it ends
    struct Queued {
        protocol::AccountRequest request;
        std::shared_ptr<Hashing> hashing;  // for requests that hash
        std::chrono::steady_clock::time_point arrived;
    };
    // Runs queued requests in order until the queue is empty or one goes on hashing.
    void Pump();
    // Tells the service's `timed` how long the request that just ended took since it came.
    void Timed();
    // Carries out one request; false when it goes on elsewhere and calls Pump when done.
    bool Run(Queued& queued);
    bool SignUp(protocol::SignUp& r, std::shared_ptr<Hashing> hashing);
    bool SignIn(protocol::SignIn& r, std::shared_ptr<Hashing> hashing);
    bool ChangePassword(protocol::ChangePassword& r, std::shared_ptr<Hashing> hashing);
    void RunSignedIn(protocol::AccountRequest& request);
    // Waits `delay` seconds, runs `work` on a hashing thread (skipped once detached), then
    // `then` on the strand (skipped once detached), then goes on with the queue.
    void Hash(double delay, std::shared_ptr<Hashing> hashing, std::function<void()> work,
              std::function<void()> then);
    // Ends the session when its token has expired (the mutex is held); whether it did.
    bool EndIfExpired();
    void WatchExpiry();
    void Reply(const protocol::AccountReply& reply);
    void Refuse(std::int64_t rid, const char* code, std::string message, double retryAfter = 0);
    void RefuseLater(std::int64_t rid, const char* code, std::string message);
    // Refuses a request that hashes before it hashes: its places in the limits are given back
    // first. Returns true (the request is done).
    bool RefuseBeforeHashing(std::shared_ptr<Hashing>& hashing, std::int64_t rid, const char* code,
                             std::string message, double retryAfter = 0);

    AccountService& m_service;
    std::string m_address;
    Send m_send;
    boost::asio::strand<boost::asio::thread_pool::executor_type> m_strand;
    boost::asio::steady_timer m_wait;                 // before a password check (on the strand)
    boost::asio::steady_timer m_expiry;               // of the session's token (on the strand)
    std::chrono::steady_clock::time_point m_arrived;  // of the request running (on the strand)

    std::mutex m_queueMutex;  // guards the three below
    std::deque<Queued> m_queue;
    bool m_pumping = false;  // Pump is scheduled or running, or a request is hashing
    int m_hashing = 0;       // requests that hash, queued or running

    // Guarded by the service's mutex.
    bool m_detached = false;
    std::int64_t m_account = 0;  // 0: not signed in
    std::string m_accountName;
    std::optional<TokenHash> m_token;
    std::int64_t m_expiresAt = 0;  // of the token, seconds since 1970
};

// The account service of the server: accounts, sessions, profiles, achievements and
// leaderboards over one AccountStore. Every rule of the accounts (limits, checks, the ending
// of sessions) lives here, above the store. The store, the guessing guard and the map of
// signed-in links are guarded by one mutex, so every change of an account reaches its other
// connections in the order the store made them.
class AccountService {
  public:
    static std::unique_ptr<AccountService> Open(AccountConfig config, std::string& error);
    ~AccountService();

    // The link of a new connection from `address`.
    std::shared_ptr<AccountLink> Attach(std::string address, AccountLink::Send send);
    const AccountConfig& config() const { return m_config; }
    // Settles a server-run match for an account on the store's threads (AccountStore::Settle),
    // tells every signed-in connection of the account what changed, then calls `done` with
    // whether the settlement is on disk (a repeat of one that is counts as done).
    void SettleMatch(std::int64_t account, std::string matchId, AccountStore::MatchPayout payout,
                     std::function<void(bool)> done);
    // Whether the database can only be read (every change is refused `internal`).
    bool readOnly() const { return m_store->readOnly(); }

    // Where the changes of accounts made here go for the other nodes sharing the database
    // (none: this node alone). Set once, before the first connection.
    void SetFanout(AccountFanout* fanout) { m_fanout = fanout; }
    // A change another node made: its entries are pushed to this node's connections of the
    // account, and when it ended sessions, the connections whose session the database no
    // longer holds are signed out. Any thread; news is handled in the order it is heard.
    void Hear(AccountNews news);
    // After a time in which news from other nodes may have been missed (all accounts, or one
    // account when `account` is not 0): every signed-in connection whose session the database
    // no longer holds is signed out ("signed_out"), and the others are sent their account's
    // whole profile (a device takes only entries newer than its own). Any thread.
    void CatchUp(std::int64_t account = 0);

  private:
    friend class AccountLink;
    AccountService(AccountConfig config, std::unique_ptr<AccountStore> store);
    void Log(const std::string& line) const;
    // What a request that the store failed is told: whether the database cannot be reached
    // (the mutex is held).
    std::string StoreFailure() const;
    double Seconds() const;
    // Signs the link in to the account (the mutex is held, on the link's strand).
    void Bind(AccountLink& link, std::int64_t account, const std::string& name,
              std::optional<TokenHash> token, std::int64_t expiresAt);
    void Unbind(AccountLink& link);
    // Signs out every other link of the account and tells it why (the mutex is held).
    void EndOthers(AccountLink& link, const std::string& reason);
    std::vector<AccountLink*> Others(const AccountLink& link);
    // Tells the other nodes of a change made here (the mutex is held).
    void Tell(AccountNews news);
    // Signs out those of the account's links whose session the database no longer holds,
    // telling them `reason` (the mutex is held).
    void EndEnded(std::int64_t account, const std::string& reason);
    // Catches up the connections of one account (the mutex is held; see CatchUp).
    void CatchUpAccount(std::int64_t account);

    AccountConfig m_config;
    std::mutex m_mutex;
    std::unique_ptr<AccountStore> m_store;
    GuessGuard m_guesses;
    std::unordered_map<std::string, int> m_hashingByAddress;
    std::unordered_map<std::int64_t, std::vector<AccountLink*>> m_signedIn;
    std::string m_dummyHash;  // verified against when an account does not exist
    AccountFanout* m_fanout = nullptr;
    // Last, so that they go first: work they drop may hold links, which use the rest.
    boost::asio::thread_pool m_pool;     // the store's work, one strand per link
    boost::asio::thread_pool m_hashers;  // password hashing
    // Other nodes' news, one at a time in the order heard (on the store's threads).
    boost::asio::strand<boost::asio::thread_pool::executor_type> m_inbox;
};

}  // namespace fs::server::accounts
