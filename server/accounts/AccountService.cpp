/*
 * Signs connections in to accounts and serves their profile, achievement and leaderboard requests
 * from one store. Handle queues a request and Pump runs the queue one at a time on the link's
 * strand; requests with a password go through Hash to the hashing threads and return to the strand
 * for their answer. m_mutex guards the store, the guess counts and m_signedIn, through which a
 * change reaches the account's other links; Tell and Hear carry it between nodes. Where both locks
 * are held, a link's m_queueMutex is taken before m_mutex. Password hashing runs with neither
 * held.
 */
#include "server/accounts/AccountService.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <type_traits>

#include "protocol/AccountCodec.h"
#include "protocol/ProfileKeys.h"
#include "server/accounts/AccountRules.h"

namespace fs::server::accounts {

namespace asio = boost::asio;
namespace p = protocol;

namespace {

constexpr int kMaxPending = 64;     // requests of one connection waiting for the workers
constexpr int kStoreThreads = 2;    // the store's work is short and under one mutex
constexpr double kBusyRetry = 1.0;  // seconds a client refused `busy` for hashing waits
constexpr const char* kExperienceBoard = "ExperienceLeaderboard";

// Wall time, since session expiry times are kept in the store and must still mean the same after a
// restart. The store is given this function as its clock, so Now() and the expiry times agree.
std::int64_t WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Must name the same requests that Run passes to SignUp, SignIn and ChangePassword. Handle creates
// a Hashing only for these, and Hash dereferences it, so a request missing here would arrive there
// with a null pointer.
bool Hashes(const p::AccountRequest& r) {
    return std::holds_alternative<p::SignUp>(r) || std::holds_alternative<p::SignIn>(r) ||
           std::holds_alternative<p::ChangePassword>(r);
}

// A request that hashes, as the log names it (never with its password); `signedIn` is the
// account name of the connection.
std::string HashingName(const p::AccountRequest& r, const std::string& signedIn) {
    if (const auto* up = std::get_if<p::SignUp>(&r))
        return "sign-up of " + up->account;
    if (const auto* in = std::get_if<p::SignIn>(&r))
        return "sign-in for " + in->account;
    // Reached by whatever is neither a sign-up nor a sign-in, so call this only for requests that
    // Hashes accepts.
    return "password change for " + signedIn;
}

// Negative waits become zero and fractions of a millisecond are dropped: 0.25 gives 250 ms, -3
// gives 0.
std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.0, seconds) * 1000));
}

}  // namespace

// A request that hashes holds one place of its connection's and of its address's; the
// places are given back when the last step of the request lets go of it. One whose connection
// closed before it was hashed is logged as dropped, once its places are free.
struct AccountLink::Hashing {
    Hashing(std::shared_ptr<AccountLink> of, std::string what)
        : link(std::move(of)), what(std::move(what)) {}
    // A copy would give the same places back twice, so the steps of a request share one object
    // through a shared_ptr.
    Hashing(const Hashing&) = delete;
    Hashing& operator=(const Hashing&) = delete;
    // Keeps the link alive for the destructor below. While the request is queued this forms a
    // cycle (link, queue, Hashing, link), which ends when Pump takes the request out or Detach
    // empties the queue.
    std::shared_ptr<AccountLink> link;
    std::string what;     // "sign-in for NAME", for the log
    bool hashed = false;  // its password went to a hashing thread (on that thread, then the strand)
    // Takes the two mutexes one after the other, not nested. Whoever lets go of the last reference
    // must hold neither: with m_mutex held, m_queueMutex would be taken second, the reverse of the
    // order in Handle.
    ~Hashing() {
        AccountService& s = link->m_service;
        {
            std::lock_guard lock(link->m_queueMutex);
            --link->m_hashing;
        }
        bool dropped = false;
        {
            std::lock_guard lock(s.m_mutex);
            auto it = s.m_hashingByAddress.find(link->m_address);
            // The entry goes with its last request, so the map holds no addresses that merely once
            // sent a password.
            if (it != s.m_hashingByAddress.end() && --it->second <= 0)
                s.m_hashingByAddress.erase(it);
            dropped = link->m_detached && !hashed;
        }
        if (dropped) {
            s.Log(what + " from " + link->m_address +
                  " dropped: its connection closed before its password was hashed");
        }
    }
};

// --- the service ---

std::unique_ptr<AccountService> AccountService::Open(AccountConfig config, std::string& error) {
    StoreHooks hooks;
    // Copied, not moved: the service logs through the same function after `config` has been moved
    // into it below.
    hooks.log = config.log;
    hooks.error = config.storeError;
    auto store = OpenAccountStore(config.path, WallSeconds, error, std::move(hooks));
    if (!store)
        return nullptr;
    return std::unique_ptr<AccountService>(new AccountService(std::move(config), std::move(store)));
}

AccountService::AccountService(AccountConfig config, std::unique_ptr<AccountStore> store)
    : m_config(std::move(config)),
      m_store(std::move(store)),
      m_guesses(m_config.guessDelay, m_config.guessMaxDelay, m_config.guessForgetSeconds),
      m_pool(kStoreThreads),
      m_hashers(static_cast<std::size_t>(std::max(1, m_config.workers))),
      m_inbox(asio::make_strand(m_pool.get_executor())) {
    // Made with the same cost as real hashes, so SignIn spends the same work on a name that has no
    // account.
    m_dummyHash = HashPassword("no account has this password", m_config.cost).value_or("");
}

AccountService::~AccountService() {
    // Requests still waiting are dropped with their connections (the links they hold go
    // while the rest of the service is still there).
    m_hashers.stop();
    m_pool.stop();
    m_hashers.join();
    m_pool.join();
}

// The link keeps a reference to this service, so the service must outlive every link it hands out.
std::shared_ptr<AccountLink> AccountService::Attach(std::string address, AccountLink::Send send) {
    return std::make_shared<AccountLink>(*this, std::move(address), std::move(send));
}

void AccountService::Log(const std::string& line) const {
    if (m_config.log)
        m_config.log(line);
}

// Ask for this while still holding m_mutex from the store call that failed, as the callers here
// do; otherwise another request could use the store in between.
std::string AccountService::StoreFailure() const {
    if (!m_store->reachable())
        return "the accounts database cannot be reached; try again later";
    return "the accounts database failed";
}

// A steady clock for the guess counts: setting the wall clock neither shortens nor lengthens a
// wait.
double AccountService::Seconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Makes the link a session of `account`; call it with m_mutex held. Unbinding first takes the link
// out of the list of an earlier account, so it stands in one list at most, and signing in twice
// does not enter it twice. m_expiresAt has to be set before WatchExpiry, which reads it.
void AccountService::Bind(AccountLink& link, std::int64_t account, const std::string& name,
                          std::optional<TokenHash> token, std::int64_t expiresAt) {
    Unbind(link);
    link.m_account = account;
    link.m_accountName = name;
    link.m_token = token;
    link.m_expiresAt = expiresAt;
    m_signedIn[account].push_back(&link);
    link.WatchExpiry();
}

// Needs m_mutex held. Account 0 stands for "not signed in", which makes a second call harmless.
// Empty lists are erased, so each key of m_signedIn has at least one link; CatchUp walks those
// keys.
void AccountService::Unbind(AccountLink& link) {
    if (link.m_account == 0)
        return;
    auto it = m_signedIn.find(link.m_account);
    if (it != m_signedIn.end()) {
        std::erase(it->second, &link);
        if (it->second.empty())
            m_signedIn.erase(it);
    }
    link.m_account = 0;
    link.m_accountName.clear();
    link.m_token.reset();
    link.m_expiresAt = 0;
}

// Returns a copy, so that a caller such as EndOthers can unbind links while it loops. Needs
// m_mutex held, and the pointers hold good only as long as it is.
std::vector<AccountLink*> AccountService::Others(const AccountLink& link) {
    std::vector<AccountLink*> out;
    auto it = m_signedIn.find(link.m_account);
    if (it == m_signedIn.end())
        return out;
    for (AccountLink* other : it->second) {
        if (other != &link)
            out.push_back(other);
    }
    return out;
}

// Ends the sessions here on this node only and leaves the store alone: callers change the store
// first, then call this, then Tell for the other nodes. `link` must still be bound, as its account
// is what finds the others.
void AccountService::EndOthers(AccountLink& link, const std::string& reason) {
    for (AccountLink* other : Others(link)) {
        Unbind(*other);
        other->Reply(p::SessionEnded{reason});
    }
}

// Does nothing when no fanout is set, as on a server that shares its accounts with no other node.
void AccountService::Tell(AccountNews news) {
    if (m_fanout)
        m_fanout->Publish(std::move(news));
}

// Ends the links whose session the store no longer holds, asking once for each link's token
// instead of ending them all. Needs m_mutex held.
void AccountService::EndEnded(std::int64_t account, const std::string& reason) {
    auto it = m_signedIn.find(account);
    if (it == m_signedIn.end())
        return;
    // A copy, since Unbind removes links from the list and erases the list with its last link.
    const std::vector<AccountLink*> links = it->second;
    for (AccountLink* link : links) {
        // A session begun after the change is still held, and kept.
        if (!link->m_token || m_store->FindSession(*link->m_token))
            continue;
        if (m_store->lastCallFailed())
            continue;  // cannot tell now; the next catch-up asks again
        Log("session ended on another node: " + link->m_accountName + " (" + reason + ")");
        Unbind(*link);
        link->Reply(p::SessionEnded{reason});
    }
}

// Brings an account's links up to date after news may have been missed. Which entries changed is
// not known, so the whole profile is sent to each link. Needs m_mutex held.
void AccountService::CatchUpAccount(std::int64_t account) {
    EndEnded(account, "signed_out");
    // Looked up only after EndEnded, which may have erased the list and left an earlier iterator
    // dangling.
    auto it = m_signedIn.find(account);
    if (it == m_signedIn.end())
        return;
    const std::vector<p::ProfileEntry> entries = m_store->Profile(account);
    if (m_store->lastCallFailed())
        return;
    for (AccountLink* link : it->second) {
        for (const p::ProfileEntry& e : entries)
            link->Reply(p::ProfileChanged{e});
    }
}

// Returns at once; the work runs on the m_inbox strand, so news is applied in the order it was
// handed in. The changed entries go out before sessions end, because EndEnded may remove the links
// they are meant for.
void AccountService::Hear(AccountNews news) {
    asio::post(m_inbox, [this, news = std::move(news)] {
        std::lock_guard lock(m_mutex);
        auto it = m_signedIn.find(news.account);
        if (it == m_signedIn.end())
            return;
        for (AccountLink* link : it->second) {
            for (const p::ProfileEntry& e : news.changed)
                link->Reply(p::ProfileChanged{e});
        }
        if (!news.sessionsEnded.empty())
            EndEnded(news.account, news.sessionsEnded);
    });
}

// Account 0 stands for every account signed in on this node. It shares the strand with Hear, so
// catching up and hearing news do not interleave.
void AccountService::CatchUp(std::int64_t account) {
    asio::post(m_inbox, [this, account] {
        if (account != 0) {
            std::lock_guard lock(m_mutex);
            return CatchUpAccount(account);
        }
        std::vector<std::int64_t> accounts;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [signedIn, links] : m_signedIn)
                accounts.push_back(signedIn);
        }
        // One account at a time, so that requests go on between them.
        for (std::int64_t a : accounts) {
            std::lock_guard lock(m_mutex);
            CatchUpAccount(a);
        }
    });
}

// --- one connection ---

AccountLink::AccountLink(AccountService& service, std::string address, Send send)
    : m_service(service),
      m_address(std::move(address)),
      m_send(std::move(send)),
      m_strand(asio::make_strand(service.m_pool.get_executor())),
      m_wait(m_strand),
      m_expiry(m_strand) {}

// m_signedIn holds plain pointers, so the link has to leave it before its memory goes, even if
// nobody called Detach.
AccountLink::~AccountLink() {
    Detach();
}

// Takes a request from the connection, on whatever thread it calls from, and answers at once only
// when a limit refuses it. The request being run has left the queue, so kMaxPending counts the
// waiting ones: with 64 waiting, the next is refused.
void AccountLink::Handle(p::AccountRequest request) {
    const std::int64_t rid = std::visit([](const auto& r) { return r.rid; }, request);
    const AccountConfig& config = m_service.m_config;
    std::shared_ptr<Hashing> hashing;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.size() >= static_cast<std::size_t>(kMaxPending))
            return Refuse(rid, p::acc::kBusy, "too many requests waiting; send again later");
        if (Hashes(request)) {
            if (m_hashing >= config.hashingPerConnection) {
                return Refuse(rid, p::acc::kBusy,
                              "a password of this connection is being checked; send again once "
                              "it is answered",
                              kBusyRetry);
            }
            // Taken inside m_queueMutex, which fixes the order of the two locks. It guards the
            // count per address and also m_accountName, which HashingName reads below.
            std::lock_guard serviceLock(m_service.m_mutex);
            int& fromAddress = m_service.m_hashingByAddress[m_address];
            if (fromAddress >= config.hashingPerAddress) {
                return Refuse(rid, p::acc::kBusy,
                              "too many passwords from this address are being checked; send "
                              "again later",
                              kBusyRetry);
            }
            // Both counts go up only after both limits have passed, so a refusal has nothing to
            // give back; from here on the Hashing object takes them down again.
            ++fromAddress;
            ++m_hashing;
            hashing =
                std::make_shared<Hashing>(shared_from_this(), HashingName(request, m_accountName));
        }
        m_queue.push_back(
            {std::move(request), std::move(hashing), std::chrono::steady_clock::now()});
        // m_pumping is set here and cleared by Pump under the same mutex, so a request either
        // finds a Pump that will still see it or starts one. Two running at once would break the
        // order of the answers.
        if (m_pumping)
            return;
        m_pumping = true;
    }
    asio::post(m_strand, [self = shared_from_this()] { self->Pump(); });
}

// Ends the link's session and drops its waiting requests. The account is unbound and m_detached
// set in one locked step; the requests already under way check that flag before they answer.
void AccountLink::Detach() {
    // Declared before the lock on m_queueMutex, so it is destroyed after the lock is released. The
    // destructor of Hashing takes that mutex itself.
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(m_service.m_mutex);
        m_service.Unbind(*this);
        m_detached = true;
    }
    // A request waiting before its password check ends its wait now, so that its places in
    // the limits do not stay taken for the rest of the wait. (From the destructor there is
    // none: a wait holds the link.)
    if (auto self = weak_from_this().lock())
        asio::post(m_strand, [self] { self->m_wait.cancel(); });
    // Dropped outside the locks: their places in the limits are given back as they go.
    std::lock_guard lock(m_queueMutex);
    dropped.swap(m_queue);
}

// Runs on the strand until the queue is empty or a request goes off to be hashed. In the latter
// case Run returns false, m_pumping stays set, and the last step in Hash calls Pump again, so
// requests behind a sign-in wait for it.
void AccountLink::Pump() {
    for (;;) {
        Queued next;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty()) {
                m_pumping = false;
                return;
            }
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        {
            std::lock_guard lock(m_service.m_mutex);
            if (m_detached)
                continue;  // (Detach empties the queue too)
        }
        // One member is enough for the arrival time, as one request of a link runs at a time;
        // Timed reads it before Pump takes the next.
        m_arrived = next.arrived;
        if (!Run(next))
            return;
        Timed();
    }
}

// Reports the time from Handle to the end of the request, waiting in the queue and any guess delay
// included. The pause in RefuseLater is not part of it, since the request counts as done when that
// pause starts.
void AccountLink::Timed() {
    if (const auto& timed = m_service.m_config.timed) {
        timed(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_arrived).count());
    }
}

// Runs `work` on a hashing thread after `delay` seconds, then `then` on the strand, then the rest
// of the queue. Called on the strand. `then` is skipped if the connection closed or the work did
// not run. `work` and `then` may capture the link as a plain pointer, because `self` in each step
// keeps it alive until they are through.
void AccountLink::Hash(double delay, std::shared_ptr<Hashing> hashing, std::function<void()> work,
                       std::function<void()> then) {
    auto detached = [this] {
        std::lock_guard lock(m_service.m_mutex);
        return m_detached;
    };
    // (`finish` holds the request's places until it runs; the steps before it see them
    // through `place`.)
    Hashing* place = hashing.get();
    auto finish = [self = shared_from_this(), hashing, then = std::move(then), detached]() mutable {
        const bool hashed = hashing->hashed;
        // Its places in the limits are free before its answer goes.
        hashing.reset();
        // `hashed` was written on a hashing thread; the post back to the strand orders that write
        // before this read, so it needs no lock.
        if (hashed && !detached())
            then();
        self->Timed();
        self->Pump();
    };
    auto start = [self = shared_from_this(), place, work = std::move(work),
                  finish = std::move(finish), detached]() mutable {
        // A connection that closed during the wait takes its request with it, unhashed.
        if (detached())
            return asio::post(self->m_strand, std::move(finish));
        // `finish` is posted to the strand whether or not the work ran; without it m_pumping would
        // stay set and the link would answer nothing more.
        asio::post(self->m_service.m_hashers, [self, place, work = std::move(work),
                                               finish = std::move(finish), detached]() mutable {
            if (!detached()) {
                place->hashed = true;
                work();
            }
            asio::post(self->m_strand, std::move(finish));
        });
    };
    if (delay <= 0)
        return start();
    m_wait.expires_after(Millis(delay));
    // The error code is ignored on purpose: when Detach cancels the wait, `start` runs early,
    // finds the link detached and goes straight to `finish`, which frees the places.
    m_wait.async_wait([start = std::move(start)](boost::system::error_code) mutable { start(); });
}

// Returns 0 for a link that is not signed in or has been detached. The answer may be outdated as
// soon as the lock is gone.
std::int64_t AccountLink::SignedInAccount() {
    std::lock_guard lock(m_service.m_mutex);
    return m_detached ? 0 : m_account;
}

// Books a match's payout on m_pool and reports through `done` whether the store took it. It is
// tied to no link: the account may be signed in here several times or not at all.
void AccountService::SettleMatch(std::int64_t account, std::string matchId,
                                 AccountStore::MatchPayout payout, std::function<void(bool)> done) {
    boost::asio::post(
        m_pool, [this, account, matchId = std::move(matchId), payout, done = std::move(done)] {
            bool ok = false;
            {
                std::lock_guard lock(m_mutex);
                AccountStore::SettleResult r = m_store->Settle(account, matchId, payout);
                ok = r.ok;
                // A repeated match is a success for the caller, but its changes were already
                // pushed the first time, so neither the links nor the other nodes hear of it
                // again.
                if (ok && !r.repeated) {
                    auto it = m_signedIn.find(account);
                    if (it != m_signedIn.end()) {
                        for (AccountLink* link : it->second) {
                            for (const p::ProfileEntry& e : r.changed)
                                link->Reply(p::ProfileChanged{e});
                        }
                    }
                    Tell({account, r.changed, ""});
                }
                if (!ok)
                    Log("server-run match settlement failed: the database refused it");
            }
            // Called after the lock is released, so `done` may call back into the service.
            done(ok);
        });
}

// Many callers hold m_mutex, and Handle may hold m_queueMutex, so m_send must neither block nor
// wait for anything that needs one of them.
void AccountLink::Reply(const p::AccountReply& reply) {
    m_send(p::EncodeAccount(reply));
}

void AccountLink::Refuse(std::int64_t rid, const char* code, std::string message,
                         double retryAfter) {
    Reply(p::AccountRefused{rid, code, std::move(message), retryAfter});
}

// A refused password answers only after the configured pause, so guessing is slow even
// within the waits; the strand goes on with other requests meanwhile.
void AccountLink::RefuseLater(std::int64_t rid, const char* code, std::string message) {
    const double delay = m_service.m_config.failedSignInDelay;
    if (delay <= 0)
        return Refuse(rid, code, std::move(message));
    // Each refusal has a timer of its own, kept alive by its handler, because later requests may
    // be refused while this pause still runs. m_wait cannot serve here: it belongs to the one
    // request being hashed.
    auto timer = std::make_shared<asio::steady_timer>(m_strand);
    timer->expires_after(Millis(delay));
    timer->async_wait([self = shared_from_this(), timer, rid, code,
                       message = std::move(message)](boost::system::error_code) mutable {
        self->Refuse(rid, code, std::move(message));
    });
}

// True only when this call ended the session. A link that was not signed in gives false, so
// callers test m_account == 0 first. Needs m_mutex held. The session is over in the very second it
// expires: with m_expiresAt 1000, Now() 999 keeps it and 1000 ends it.
bool AccountLink::EndIfExpired() {
    if (m_account == 0 || m_service.m_store->Now() < m_expiresAt)
        return false;
    m_service.Log("session expired: " + m_accountName);
    m_service.Unbind(*this);
    Reply(p::SessionEnded{"expired"});
    return true;
}

// Arms the timer that ends an idle session; other requests notice an expiry themselves through
// EndIfExpired. Needs m_mutex held. Setting the timer again cancels the wait before it, whose
// handler then returns on its error code.
void AccountLink::WatchExpiry() {
    const std::int64_t account = m_account;
    const std::int64_t expiresAt = m_expiresAt;
    const double left = static_cast<double>(expiresAt - m_service.m_store->Now());
    // At least 0.25 s, so a time already past does not spin, and at most 365 days. A session of
    // 400 days wakes after 365, finds itself still valid and waits for the other 35.
    m_expiry.expires_after(Millis(std::clamp(left, 0.25, 365 * 86400.0)));
    m_expiry.async_wait(
        [weak = weak_from_this(), account, expiresAt](boost::system::error_code ec) {
            // Weak, so a timer set far ahead does not keep a closed link in memory. `self` is
            // declared before the lock and so released after it; if it is the last reference, the
            // destructor calls Detach, which locks m_mutex.
            auto self = weak.lock();
            if (ec || !self)
                return;  // re-armed or gone
            std::lock_guard lock(self->m_service.m_mutex);
            if (self->m_account != account || self->m_expiresAt != expiresAt)
                return;  // signed out or moved since
            if (!self->EndIfExpired())
                self->WatchExpiry();  // the wall clock went back, or the wait was capped
        });
}

bool AccountLink::RefuseBeforeHashing(std::shared_ptr<Hashing>& hashing, std::int64_t rid,
                                      const char* code, std::string message, double retryAfter) {
    // Its places in the limits are free before its answer goes, so the client's next request
    // finds them free.
    hashing.reset();
    Refuse(rid, code, std::move(message), retryAfter);
    // True tells Run, and through it Pump, that the request is finished and the next may start.
    return true;
}

// Creates an account and signs the connection in to it. Returns false once the request is handed
// to Hash, true if it was refused before that. The name is looked up here to save a hash, but
// Create decides in the end.
bool AccountLink::SignUp(p::SignUp& r, std::shared_ptr<Hashing> hashing) {
    AccountService& s = m_service;
    if (auto e = CheckAccountName(r.account); !e.empty())
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kBadName, e);
    if (auto e = CheckPassword(r.password); !e.empty())
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kBadPassword, e);
    bool taken = false, failed = false;
    std::string failure;
    {
        // A taken name costs no hash.
        std::lock_guard lock(s.m_mutex);
        taken = s.m_store->Find(r.account, failed).has_value();
        if (failed)
            failure = s.StoreFailure();
    }
    if (taken)
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kNameTaken,
                                   "that account name is taken");
    if (failed)
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kInternal, failure);
    auto hash = std::make_shared<std::optional<std::string>>();
    // No delay and no guess booking: a sign-up tests no existing password. The hash travels in a
    // shared object, filled by the first function and read by the second.
    Hash(
        0, std::move(hashing),
        [&s, hash, password = std::move(r.password)] {
            *hash = HashPassword(password, s.m_config.cost);
        },
        [this, &s, hash, rid = r.rid, name = r.account] {
            if (!*hash)
                return Refuse(rid, p::acc::kInternal, "the password could not be hashed");
            std::lock_guard lock(s.m_mutex);
            // Hash has checked this already, but let go of the lock since; checked again under the
            // lock that Bind runs in, so a link detached in between is not signed in.
            if (m_detached)
                return;
            bool failed = false;
            auto id = s.m_store->Create(name, **hash, failed);
            if (!id) {
                // Without `failed`, no id means that another sign-up took the name while this one
                // was being hashed.
                if (failed)
                    return Refuse(rid, p::acc::kInternal, s.StoreFailure());
                return Refuse(rid, p::acc::kNameTaken, "that account name is taken");
            }
            NewToken token = MakeToken();
            std::int64_t expires =
                s.m_store->Now() + static_cast<std::int64_t>(s.m_config.tokenSeconds);
            if (!s.m_store->AddSession(*id, token.hash, expires))
                return Refuse(rid, p::acc::kInternal, s.StoreFailure());
            s.Bind(*this, *id, name, token.hash, expires);
            s.Log("account created: " + name + " from " + m_address);
            Reply(p::SignedIn{rid, name, token.text, expires});
        });
    return false;
}

// Checks a password and opens a new session, in three stages: the guess booking on the strand, the
// look-up and hash on a hashing thread, and the outcome back on the strand under m_mutex.
bool AccountLink::SignIn(p::SignIn& r, std::shared_ptr<Hashing> hashing) {
    AccountService& s = m_service;
    // A name or password that no account could have gets the same words as a wrong password and
    // costs no hash.
    if (!CheckAccountName(r.account).empty() || r.password.size() > kMaxPassword) {
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kWrongPassword,
                                   "wrong account name or password");
    }
    const std::string key = FoldedName(r.account);
    GuessGuard::Booking booking;
    {
        // Booked before the hash, so a request that is held back does no hashing. When it is
        // booked, booking.wait is how long Hash delays it; when it is not, the same field tells
        // the client how long to stay away.
        std::lock_guard lock(s.m_mutex);
        booking = s.m_guesses.Book(m_address, key, s.Seconds());
    }
    if (!booking.booked) {
        s.Log("sign-in held back for " + r.account + " from " + m_address + ": too many attempts");
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kTooManyAttempts,
                                   "too many wrong passwords; try again later", booking.wait);
    }
    struct Check {
        std::optional<AccountRow> row;
        bool failed = false;
        bool ok = false;
    };
    auto check = std::make_shared<Check>();
    Hash(
        booking.wait, std::move(hashing),
        [&s, check, name = r.account, password = std::move(r.password)] {
            {
                // The lock covers the look-up and is gone before VerifyPassword, which is slow;
                // held longer, it would stop every other account request.
                std::lock_guard lock(s.m_mutex);
                check->row = s.m_store->Find(name, check->failed);
            }
            // The hash is checked even for a name without an account, so both take the
            // same time.
            check->ok =
                VerifyPassword(check->row ? check->row->passwordHash : s.m_dummyHash, password) &&
                check->row;
        },
        [this, &s, check, key, rid = r.rid, name = r.account] {
            std::lock_guard lock(s.m_mutex);
            if (m_detached)
                return;
            if (check->failed)
                return Refuse(rid, p::acc::kInternal, s.StoreFailure());
            if (!check->ok) {
                // Counted here, on the strand, once the outcome is certain. A store failure
                // returned above, so it does not count as a wrong guess.
                s.m_guesses.Failed(m_address, key, s.Seconds());
                s.Log("sign-in failed for " + name + " from " + m_address);
                return RefuseLater(rid, p::acc::kWrongPassword, "wrong account name or password");
            }
            // The password may have changed while it was checked: the check is then of a
            // password the account no longer has, and the change has ended every session.
            bool failed = false;
            auto now = s.m_store->Find(name, failed);
            if (failed)
                return Refuse(rid, p::acc::kInternal, s.StoreFailure());
            if (!now || now->id != check->row->id ||
                now->passwordHash != check->row->passwordHash) {
                s.Log("sign-in for " + name + " overtaken by a password change");
                return Refuse(rid, p::acc::kWrongPassword, "wrong account name or password");
            }
            s.m_guesses.Succeeded(key);
            NewToken token = MakeToken();
            std::int64_t expires =
                s.m_store->Now() + static_cast<std::int64_t>(s.m_config.tokenSeconds);
            if (!s.m_store->AddSession(now->id, token.hash, expires))
                return Refuse(rid, p::acc::kInternal, s.StoreFailure());
            // Bound under the name from the store, which keeps the capitals of the sign-up, not
            // those typed now.
            s.Bind(*this, now->id, now->name, token.hash, expires);
            s.Log("signed in: " + now->name + " from " + m_address);
            Reply(p::SignedIn{rid, now->name, token.text, expires});
        });
    return false;
}

// Replaces the password of the signed-in account, ends its other sessions and gives this
// connection a new token. The old password is guessed against the same counts as in SignIn, so a
// signed-in link offers no way around the waits.
bool AccountLink::ChangePassword(p::ChangePassword& r, std::shared_ptr<Hashing> hashing) {
    AccountService& s = m_service;
    std::optional<AccountRow> row;
    GuessGuard::Booking booking;
    std::string key;
    const char* refusal = nullptr;
    std::string why;
    {
        std::lock_guard lock(s.m_mutex);
        bool failed = false;
        // The refusal is only noted under the lock and sent after it: sending frees the Hashing,
        // whose destructor takes both mutexes.
        if (m_account == 0 || EndIfExpired()) {
            refusal = p::acc::kNotSignedIn;
            why = "sign in first";
        } else if (auto e = CheckPassword(r.newPassword); !e.empty()) {
            refusal = p::acc::kBadPassword;
            why = e;
        } else if (row = s.m_store->Find(m_accountName, failed); !row) {
            refusal = p::acc::kInternal;
            why = s.StoreFailure();
        } else {
            key = FoldedName(row->name);
            booking = s.m_guesses.Book(m_address, key, s.Seconds());
        }
    }
    if (refusal)
        return RefuseBeforeHashing(hashing, r.rid, refusal, why);
    if (!booking.booked) {
        return RefuseBeforeHashing(hashing, r.rid, p::acc::kTooManyAttempts,
                                   "too many wrong passwords; try again later", booking.wait);
    }
    struct Change {
        bool ok = false;
        std::optional<std::string> hash;
    };
    auto change = std::make_shared<Change>();
    Hash(
        booking.wait, std::move(hashing),
        [&s, change, stored = row->passwordHash, oldPassword = std::move(r.oldPassword),
         newPassword = std::move(r.newPassword)] {
            // An old password that is too long fails without a hash, and the new one is hashed
            // only if the old one matched. Both hashes run within the one place that the request
            // holds.
            change->ok = oldPassword.size() <= kMaxPassword && VerifyPassword(stored, oldPassword);
            if (change->ok)
                change->hash = HashPassword(newPassword, s.m_config.cost);
        },
        [this, &s, change, key, row = *row, rid = r.rid] {
            std::lock_guard lock(s.m_mutex);
            if (m_detached)
                return;
            if (!change->ok) {
                s.m_guesses.Failed(m_address, key, s.Seconds());
                s.Log("password change refused for " + row.name + " from " + m_address);
                return RefuseLater(rid, p::acc::kWrongPassword, "wrong password");
            }
            if (!change->hash)
                return Refuse(rid, p::acc::kInternal, "the password could not be hashed");
            // Signed out by another connection while the hashes were made: no change.
            if (m_account != row.id)
                return Refuse(rid, p::acc::kNotSignedIn, "sign in first");
            bool failed = false;
            // Another node on the same database may have changed the password during the hashing,
            // before the news reached this link. Comparing the stored hash with the one that was
            // checked keeps this change from overwriting that one.
            auto now = s.m_store->Find(row.name, failed);
            if (failed)
                return Refuse(rid, p::acc::kInternal, s.StoreFailure());
            if (!now || now->passwordHash != row.passwordHash)
                return Refuse(rid, p::acc::kWrongPassword, "the password changed meanwhile");
            NewToken token = MakeToken();
            std::int64_t expires =
                s.m_store->Now() + static_cast<std::int64_t>(s.m_config.tokenSeconds);
            if (!s.m_store->ChangePassword(row.id, *change->hash, token.hash, expires))
                return Refuse(rid, p::acc::kInternal, s.StoreFailure());
            s.m_guesses.Succeeded(key);
            s.EndOthers(*this, "password_changed");
            s.Tell({row.id, {}, "password_changed"});
            // Set directly instead of through Bind, as the link stays in the list of the same
            // account. The token has to follow the store: EndEnded looks it up, and would end this
            // session if the old one were still here.
            m_token = token.hash;
            m_expiresAt = expires;
            WatchExpiry();
            s.Log("password changed: " + row.name);
            Reply(p::SignedIn{rid, row.name, token.text, expires});
        });
    return false;
}

// Returns true when the request is finished and false when Hash will go on with the queue.
// `hashing` is moved out of `queued`, not copied: a copy left here would keep the places taken
// while a refusal is already on its way.
bool AccountLink::Run(Queued& queued) {
    AccountService& s = m_service;
    p::AccountRequest& request = queued.request;
    if (auto* r = std::get_if<p::SignUp>(&request))
        return SignUp(*r, std::move(queued.hashing));
    if (auto* r = std::get_if<p::SignIn>(&request))
        return SignIn(*r, std::move(queued.hashing));
    if (auto* r = std::get_if<p::ChangePassword>(&request))
        return ChangePassword(*r, std::move(queued.hashing));
    if (auto* r = std::get_if<p::Resume>(&request)) {
        // Done before the lock, as it needs nothing shared. No hash means the text cannot be a
        // token, and it is refused as a bad one without asking the store.
        auto hash = HashToken(r->token);
        std::lock_guard lock(s.m_mutex);
        std::optional<SessionRow> session = hash ? s.m_store->FindSession(*hash) : std::nullopt;
        // lastCallFailed speaks of the latest store call, so it is asked only if there was one.
        // Telling a failure from a missing session matters to the client: the first may be retried
        // with the same token, the second needs a new sign-in.
        if (!session && hash && s.m_store->lastCallFailed()) {
            Refuse(r->rid, p::acc::kInternal, s.StoreFailure());
            return true;
        }
        if (!session) {
            Refuse(r->rid, p::acc::kBadToken, "the session has ended or expired; sign in again");
            return true;
        }
        const AccountRow& row = session->account;
        s.Bind(*this, row.id, row.name, *hash, session->expiresAt);
        s.Log("session resumed: " + row.name + " from " + m_address);
        // The empty token and zero expiry say that nothing new was issued; the session goes on
        // with the token the client sent and the expiry the store has for it.
        Reply(p::SignedIn{r->rid, row.name, "", 0});
        return true;
    }
    RunSignedIn(request);
    return true;
}

// Serves the requests that need a session and no hash. Each runs from start to end under one hold
// of m_mutex, so the reply, the pushes to other links and the news for other nodes follow the
// order of the store's changes.
void AccountLink::RunSignedIn(p::AccountRequest& request) {
    AccountService& s = m_service;
    const AccountConfig& config = s.m_config;
    std::visit(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, p::SignUp> || std::is_same_v<T, p::SignIn> ||
                          std::is_same_v<T, p::ChangePassword> || std::is_same_v<T, p::Resume>) {
                return;  // (see Run)
            } else {
                std::lock_guard lock(s.m_mutex);
                if (m_account == 0 || EndIfExpired())
                    return Refuse(r.rid, p::acc::kNotSignedIn, "sign in first");
                const std::int64_t account = m_account;
                if constexpr (std::is_same_v<T, p::SignOut>) {
                    if (!s.m_store->EndSessions(account, std::nullopt))
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    s.Log("signed out: " + m_accountName);
                    // Before Unbind, which clears the account that EndOthers needs to find the
                    // others and the name that the log line uses.
                    s.EndOthers(*this, "signed_out");
                    s.Tell({account, {}, "signed_out"});
                    s.Unbind(*this);
                    Reply(p::SignedOut{r.rid});
                } else if constexpr (std::is_same_v<T, p::GetProfile>) {
                    auto entries = s.m_store->Profile(account);
                    if (s.m_store->lastCallFailed())
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    Reply(p::ProfileSnapshot{r.rid, std::move(entries)});
                } else if constexpr (std::is_same_v<T, p::WriteProfile>) {
                    if (Refusal refusal = CheckWrite(r, config.maxValueBytes))
                        return Refuse(r.rid, refusal.code, refusal.message);
                    if (r.device.size() > kMaxAccountName)
                        return Refuse(r.rid, p::acc::kBadName, "a device id has at most 32 bytes");
                    std::optional<TotalRange> range;
                    // CheckWrite has judged the step; the store judges the total with these
                    // bounds. A key without a range passes null and has no bounds.
                    if (auto counter = RangeOf(r.key))
                        range = TotalRange{counter->minTotal, counter->maxTotal};
                    bool repeated = false, outOfRange = false;
                    std::vector<p::ProfileEntry> changed =
                        s.m_store->Write(account, r.key, r.add, r.value, r.device, r.op, &repeated,
                                         range ? &*range : nullptr, &outOfRange);
                    if (outOfRange) {
                        return Refuse(r.rid, p::acc::kOutOfRange,
                                      r.key + " would leave its range: nothing was changed");
                    }
                    if (changed.empty())
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    // The first entry is the key that was written; the rest are entries that
                    // changed along with it, sent after the reply as changes.
                    Reply(p::ProfileWritten{r.rid, changed.front()});
                    // A write the store has seen before, sent again by the client, is answered
                    // with its result but pushed to nobody, since the first run did that.
                    if (repeated)
                        return;
                    for (std::size_t i = 1; i < changed.size(); ++i)
                        Reply(p::ProfileChanged{changed[i]});
                    for (AccountLink* other : s.Others(*this)) {
                        for (const p::ProfileEntry& e : changed)
                            other->Reply(p::ProfileChanged{e});
                    }
                    s.Tell({account, changed, ""});
                    // The experience leaderboard follows the experience the server holds.
                    if (r.key == "EXPERIENCE" &&
                        std::find(config.leaderboards.begin(), config.leaderboards.end(),
                                  kExperienceBoard) != config.leaderboards.end()) {
                        s.m_store->ReportScore(
                            kExperienceBoard, account,
                            ExperienceScore(std::get<double>(changed.front().value)));
                    }
                } else if constexpr (std::is_same_v<T, p::UnlockAchievement>) {
                    if (!CheckAchievementId(r.id))
                        return Refuse(r.rid, p::acc::kBadName, "not an achievement id");
                    bool first = false;
                    std::optional<p::AchievementEntry> entry;
                    // Compared before unlocking: with a limit of 100 and 99 held, the next one is
                    // stored as the hundredth; with 100 held, the branch below takes over.
                    if (static_cast<std::size_t>(s.m_store->AchievementCount(account)) <
                        config.maxAchievements) {
                        entry = s.m_store->Unlock(account, r.id, first);
                    } else {
                        // Full: one unlocked already is still answered, a new one is refused.
                        for (auto& a : s.m_store->Achievements(account)) {
                            if (a.id == r.id)
                                entry = a;
                        }
                        if (!entry)
                            return Refuse(r.rid, p::acc::kOverLimit, "too many achievements");
                    }
                    if (!entry)
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    Reply(p::AchievementUnlocked{r.rid, *entry, first});
                } else if constexpr (std::is_same_v<T, p::GetAchievements>) {
                    auto entries = s.m_store->Achievements(account);
                    if (s.m_store->lastCallFailed())
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    Reply(p::AchievementList{r.rid, std::move(entries)});
                } else if constexpr (std::is_same_v<T, p::ReportScore>) {
                    if (std::find(config.leaderboards.begin(), config.leaderboards.end(),
                                  r.leaderboard) == config.leaderboards.end()) {
                        return Refuse(r.rid, p::acc::kUnknownLeaderboard, "no such leaderboard");
                    }
                    // The score is the account's experience as the server holds it, whatever
                    // number the client sends.
                    double experience = 0;
                    auto entries = s.m_store->Profile(account);
                    if (s.m_store->lastCallFailed())
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    for (const p::ProfileEntry& e : entries) {
                        // An account without this entry reports a score of 0.
                        if (e.key == "EXPERIENCE" && std::holds_alternative<double>(e.value))
                            experience = std::get<double>(e.value);
                    }
                    auto best =
                        s.m_store->ReportScore(r.leaderboard, account, ExperienceScore(experience));
                    if (!best)
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    Reply(p::ScoreReported{r.rid, r.leaderboard, *best});
                } else {
                    static_assert(std::is_same_v<T, p::GetLeaderboard>);
                    if (std::find(config.leaderboards.begin(), config.leaderboards.end(),
                                  r.leaderboard) == config.leaderboards.end()) {
                        return Refuse(r.rid, p::acc::kUnknownLeaderboard, "no such leaderboard");
                    }
                    // A negative number of rows becomes 0 and a large one becomes the configured
                    // maximum, so the client's number cannot make the store read more than that.
                    int top = std::clamp(r.top, 0, config.maxLeaderboardRows);
                    p::LeaderboardPage page =
                        s.m_store->Leaderboard(r.leaderboard, r.scope, top, account);
                    if (s.m_store->lastCallFailed())
                        return Refuse(r.rid, p::acc::kInternal, s.StoreFailure());
                    page.rid = r.rid;
                    // One answer stays small: nicknames are cut, and rows end where the
                    // answer would outgrow its bytes.
                    if (page.own)
                        page.own->nickname = CutText(page.own->nickname, kMaxRowNickname);
                    std::vector<p::LeaderboardRow> rows = std::move(page.rows);
                    page.rows.clear();
                    // Measured with the rid and the account's own row in place and the list empty,
                    // so the limit covers the whole answer and not just its rows.
                    std::size_t bytes = p::EncodeAccount(p::AccountReply{page}).size();
                    for (p::LeaderboardRow& row : rows) {
                        row.nickname = CutText(row.nickname, kMaxRowNickname);
                        const std::size_t rowBytes =
                            p::EncodeAccount(
                                p::AccountReply{p::LeaderboardPage{0, "", {}, {row}, {}}})
                                .size();
                        // Stops at the first row that does not fit instead of trying shorter ones,
                        // so the page stays an unbroken run from the top. With a limit of 1000
                        // bytes, a page of 200 and rows of 250, three rows make 950; a fourth
                        // would make 1200.
                        if (bytes + rowBytes > config.maxLeaderboardBytes)
                            break;
                        bytes += rowBytes;
                        page.rows.push_back(std::move(row));
                    }
                    Reply(page);
                }
            }
        },
        request);
}

}  // namespace fs::server::accounts
