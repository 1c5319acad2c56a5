#pragma once

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/AccountMessages.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/Passwords.h"
#include "server/accounts/SignInLimiter.h"

namespace fs::server::accounts {

// What the account service is started with.
struct AccountConfig {
    std::string path;  // the database; created when missing
    PasswordCost cost;
    double tokenSeconds = 30 * 86400.0;  // lifetime of a session token
    int failuresPerAccount = 5;          // failed sign-ins of one account name in the window
    int failuresPerAddress = 20;         // failed sign-ins from one address in the window
    double failureWindowSeconds = 900;
    double failedSignInDelay = 1.0;         // seconds a refused sign-in waits before its answer
    int workers = 2;                        // threads that hash passwords and run the database
    std::size_t maxValueBytes = 32 * 1024;  // one text value of the profile
    std::size_t maxAchievements = 256;      // achievements of one account
    int maxLeaderboardRows = 100;
    std::vector<std::string> leaderboards = {"ExperienceLeaderboard"};
    // Where the service writes its log lines (never a password or a token).
    std::function<void(const std::string&)> log;
    // Told the seconds of each request from its arrival to the end of its handling (on a
    // worker thread); may be empty.
    std::function<void(double)> timed;
};

class AccountService;

// The account side of one connection: its requests run in order on a strand of the service's
// workers; its answers and the changes of its account go out through `send`.
class AccountLink : public std::enable_shared_from_this<AccountLink> {
  public:
    using Send = std::function<void(std::string frame)>;
    AccountLink(AccountService& service, std::string address, Send send);
    ~AccountLink();

    // Queues one request (any thread).
    void Handle(protocol::AccountRequest request);
    // The connection has ended: the link is signed out and sends nothing more (any thread).
    void Detach();

  private:
    friend class AccountService;
    void Run(protocol::AccountRequest& request);
    void Reply(const protocol::AccountReply& reply);
    void Refuse(std::int64_t rid, const char* code, std::string message, double retryAfter = 0);
    void RefuseLater(std::int64_t rid, const char* code, std::string message);
    void SignInWith(std::int64_t rid, const std::string& name, const std::string& password);

    AccountService& m_service;
    std::string m_address;
    Send m_send;
    boost::asio::strand<boost::asio::thread_pool::executor_type> m_strand;
    std::atomic<int> m_pending{0};
    // Guarded by the service's mutex.
    bool m_detached = false;
    std::int64_t m_account = 0;  // 0: not signed in
    std::string m_accountName;
    std::optional<TokenHash> m_token;
};

// The account service of the server: accounts, sessions, profiles, achievements and
// leaderboards over one AccountStore. The store and the map of signed-in links are guarded by
// one mutex, so every change of an account reaches its other connections in the order the
// store made them.
class AccountService {
  public:
    static std::unique_ptr<AccountService> Open(AccountConfig config, std::string& error);
    ~AccountService();

    // The link of a new connection from `address`.
    std::shared_ptr<AccountLink> Attach(std::string address, AccountLink::Send send);
    const AccountConfig& config() const { return m_config; }

  private:
    friend class AccountLink;
    AccountService(AccountConfig config, std::unique_ptr<AccountStore> store);
    void Log(const std::string& line) const;
    double Seconds() const;
    // Signs the link in to the account (the mutex is held).
    void Bind(AccountLink& link, std::int64_t account, const std::string& name,
              std::optional<TokenHash> token);
    void Unbind(AccountLink& link);
    // Signs out every other link of the account and tells it why (the mutex is held).
    void EndOthers(AccountLink& link, const std::string& reason);
    std::vector<AccountLink*> Others(const AccountLink& link);

    AccountConfig m_config;
    boost::asio::thread_pool m_pool;
    std::mutex m_mutex;
    std::unique_ptr<AccountStore> m_store;
    SignInLimiter m_accountFailures;
    SignInLimiter m_addressFailures;
    std::unordered_map<std::int64_t, std::vector<AccountLink*>> m_signedIn;
    std::string m_dummyHash;  // verified against when an account does not exist
};

}  // namespace fs::server::accounts
