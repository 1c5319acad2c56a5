#include "server/accounts/AccountService.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <ctime>
#include <type_traits>

#include "protocol/AccountCodec.h"
#include "protocol/ProfileKeys.h"

namespace fs::server::accounts {

namespace asio = boost::asio;
namespace p = protocol;

namespace {

constexpr std::size_t kMinName = 3;
constexpr std::size_t kMaxName = 32;
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 128;
constexpr std::size_t kMaxAchievementId = 64;
constexpr int kMaxPending = 64;  // requests of one connection waiting for the workers

bool NameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Empty when the account name is acceptable.
std::string CheckAccountName(const std::string& name) {
    if (name.size() < kMinName || name.size() > kMaxName)
        return "an account name has 3 to 32 characters";
    for (char c : name) {
        if (!NameCharacter(c))
            return "an account name holds only letters, digits, '_', '-' and '.'";
    }
    return {};
}

std::string CheckPassword(const std::string& password) {
    if (password.size() < kMinPassword || password.size() > kMaxPassword)
        return "a password has 8 to 128 bytes";
    return {};
}

bool CheckAchievementId(const std::string& id) {
    if (id.empty() || id.size() > kMaxAchievementId)
        return false;
    for (char c : id) {
        if (!NameCharacter(c))
            return false;
    }
    return true;
}

// Empty when `value` has the type of the key and the operation fits its kind.
std::string CheckWrite(const p::WriteProfile& w, std::size_t maxValueBytes, const char*& code) {
    code = p::acc::kWrongType;
    const p::ProfileKey* key = p::FindProfileKey(w.key);
    if (!key) {
        code = p::acc::kUnknownKey;
        return "not a profile key: " + w.key.substr(0, 64);
    }
    bool typeOk = false;
    switch (key->kind) {
        case p::ProfileKind::Flag:
            typeOk = std::holds_alternative<bool>(w.value);
            break;
        case p::ProfileKind::Text:
            typeOk = std::holds_alternative<std::string>(w.value);
            break;
        default:
            typeOk = std::holds_alternative<double>(w.value);
            break;
    }
    if (!typeOk)
        return w.key + " does not take that type";
    if ((key->kind == p::ProfileKind::Counter) != w.add)
        return key->kind == p::ProfileKind::Counter ? w.key + " takes only additions"
                                                    : w.key + " takes no additions";
    if (const auto* s = std::get_if<std::string>(&w.value); s && s->size() > maxValueBytes) {
        code = p::acc::kOverLimit;
        return w.key + " is longer than " + std::to_string(maxValueBytes) + " bytes";
    }
    return {};
}

std::int64_t WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

// --- the service ---

std::unique_ptr<AccountService> AccountService::Open(AccountConfig config, std::string& error) {
    auto store = AccountStore::Open(config.path, WallSeconds, error);
    if (!store)
        return nullptr;
    return std::unique_ptr<AccountService>(new AccountService(std::move(config), std::move(store)));
}

AccountService::AccountService(AccountConfig config, std::unique_ptr<AccountStore> store)
    : m_config(std::move(config)),
      m_pool(static_cast<std::size_t>(std::max(1, m_config.workers))),
      m_store(std::move(store)),
      m_accountFailures(m_config.failuresPerAccount, m_config.failureWindowSeconds),
      m_addressFailures(m_config.failuresPerAddress, m_config.failureWindowSeconds) {
    m_dummyHash = HashPassword("no account has this password", m_config.cost).value_or("");
}

AccountService::~AccountService() {
    m_pool.join();
}

std::shared_ptr<AccountLink> AccountService::Attach(std::string address, AccountLink::Send send) {
    return std::make_shared<AccountLink>(*this, std::move(address), std::move(send));
}

void AccountService::Log(const std::string& line) const {
    if (m_config.log)
        m_config.log(line);
}

double AccountService::Seconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void AccountService::Bind(AccountLink& link, std::int64_t account, const std::string& name,
                          std::optional<TokenHash> token) {
    Unbind(link);
    link.m_account = account;
    link.m_accountName = name;
    link.m_token = token;
    m_signedIn[account].push_back(&link);
}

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
}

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

void AccountService::EndOthers(AccountLink& link, const std::string& reason) {
    for (AccountLink* other : Others(link)) {
        Unbind(*other);
        other->Reply(p::SessionEnded{reason});
    }
}

// --- one connection ---

AccountLink::AccountLink(AccountService& service, std::string address, Send send)
    : m_service(service),
      m_address(std::move(address)),
      m_send(std::move(send)),
      m_strand(asio::make_strand(service.m_pool.get_executor())) {}

AccountLink::~AccountLink() {
    Detach();
}

void AccountLink::Handle(p::AccountRequest request) {
    std::int64_t rid = std::visit([](const auto& r) { return r.rid; }, request);
    if (m_pending.fetch_add(1) >= kMaxPending) {
        m_pending.fetch_sub(1);
        return Refuse(rid, p::acc::kBusy, "too many requests waiting; send again later");
    }
    const auto arrived = std::chrono::steady_clock::now();
    asio::post(m_strand, [self = shared_from_this(), request = std::move(request),
                          arrived]() mutable {
        self->Run(request);
        self->m_pending.fetch_sub(1);
        if (const auto& timed = self->m_service.m_config.timed) {
            timed(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count());
        }
    });
}

void AccountLink::Detach() {
    std::lock_guard lock(m_service.m_mutex);
    m_service.Unbind(*this);
    m_detached = true;
}

void AccountLink::Reply(const p::AccountReply& reply) {
    m_send(p::EncodeAccount(reply));
}

void AccountLink::Refuse(std::int64_t rid, const char* code, std::string message,
                         double retryAfter) {
    Reply(p::AccountRefused{rid, code, std::move(message), retryAfter});
}

// A refused sign-in answers only after the configured pause, so guessing is slow even within
// the limits; the strand goes on with other requests meanwhile.
void AccountLink::RefuseLater(std::int64_t rid, const char* code, std::string message) {
    const double delay = m_service.m_config.failedSignInDelay;
    if (delay <= 0)
        return Refuse(rid, code, std::move(message));
    auto timer = std::make_shared<asio::steady_timer>(m_strand);
    timer->expires_after(std::chrono::milliseconds(static_cast<long long>(delay * 1000)));
    timer->async_wait([self = shared_from_this(), timer, rid, code,
                       message = std::move(message)](boost::system::error_code) mutable {
        self->Refuse(rid, code, std::move(message));
    });
}

void AccountLink::SignInWith(std::int64_t rid, const std::string& name,
                             const std::string& password) {
    AccountService& s = m_service;
    const double now = s.Seconds();
    std::optional<AccountRow> row;
    {
        std::lock_guard lock(s.m_mutex);
        double wait = std::max(s.m_accountFailures.RetryAfter(name, now),
                               s.m_addressFailures.RetryAfter(m_address, now));
        if (wait > 0) {
            s.Log("sign-in refused for " + name + " from " + m_address + ": too many attempts");
            return Refuse(rid, p::acc::kTooManyAttempts,
                          "too many failed sign-ins; try again later", wait);
        }
        row = s.m_store->Find(name);
    }
    // The hash is checked even for a name without an account, so both take the same time.
    bool ok = VerifyPassword(row ? row->passwordHash : s.m_dummyHash, password) && row;
    std::lock_guard lock(s.m_mutex);
    if (!ok) {
        s.m_accountFailures.Failed(name, now);
        s.m_addressFailures.Failed(m_address, now);
        s.Log("sign-in failed for " + name + " from " + m_address);
        return RefuseLater(rid, p::acc::kWrongPassword, "wrong account name or password");
    }
    s.m_accountFailures.Succeeded(name);
    NewToken token = MakeToken();
    std::int64_t expires = s.m_store->Now() + static_cast<std::int64_t>(s.m_config.tokenSeconds);
    if (!s.m_store->AddSession(row->id, token.hash, expires))
        return Refuse(rid, p::acc::kInternal, "the accounts database failed");
    if (m_detached)
        return;
    s.Bind(*this, row->id, row->name, token.hash);
    s.Log("signed in: " + row->name + " from " + m_address);
    Reply(p::SignedIn{rid, row->name, token.text, expires});
}

void AccountLink::Run(p::AccountRequest& request) {
    AccountService& s = m_service;
    const AccountConfig& config = s.m_config;
    std::visit(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, p::SignUp>) {
                if (auto e = CheckAccountName(r.account); !e.empty())
                    return Refuse(r.rid, p::acc::kBadName, e);
                if (auto e = CheckPassword(r.password); !e.empty())
                    return Refuse(r.rid, p::acc::kBadPassword, e);
                auto hash = HashPassword(r.password, config.cost);
                if (!hash)
                    return Refuse(r.rid, p::acc::kInternal, "the password could not be hashed");
                std::lock_guard lock(s.m_mutex);
                bool failed = false;
                auto id = s.m_store->Create(r.account, *hash, failed);
                if (!id) {
                    if (failed)
                        return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                    return Refuse(r.rid, p::acc::kNameTaken, "that account name is taken");
                }
                NewToken token = MakeToken();
                std::int64_t expires =
                    s.m_store->Now() + static_cast<std::int64_t>(config.tokenSeconds);
                if (!s.m_store->AddSession(*id, token.hash, expires))
                    return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                if (m_detached)
                    return;
                s.Bind(*this, *id, r.account, token.hash);
                s.Log("account created: " + r.account + " from " + m_address);
                Reply(p::SignedIn{r.rid, r.account, token.text, expires});
            } else if constexpr (std::is_same_v<T, p::SignIn>) {
                if (!CheckAccountName(r.account).empty() || r.password.size() > kMaxPassword)
                    return Refuse(r.rid, p::acc::kWrongPassword, "wrong account name or password");
                SignInWith(r.rid, r.account, r.password);
            } else if constexpr (std::is_same_v<T, p::Resume>) {
                auto hash = HashToken(r.token);
                std::lock_guard lock(s.m_mutex);
                std::optional<AccountRow> row = hash ? s.m_store->FindSession(*hash) : std::nullopt;
                if (!row) {
                    return Refuse(r.rid, p::acc::kBadToken,
                                  "the session has ended or expired; sign in again");
                }
                if (m_detached)
                    return;
                s.Bind(*this, row->id, row->name, *hash);
                s.Log("session resumed: " + row->name + " from " + m_address);
                Reply(p::SignedIn{r.rid, row->name, "", 0});
            } else {
                // Everything else needs a signed-in connection.
                std::unique_lock lock(s.m_mutex);
                if (m_account == 0)
                    return Refuse(r.rid, p::acc::kNotSignedIn, "sign in first");
                const std::int64_t account = m_account;
                if constexpr (std::is_same_v<T, p::SignOut>) {
                    if (!s.m_store->EndSessions(account, std::nullopt))
                        return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                    s.Log("signed out: " + m_accountName);
                    s.EndOthers(*this, "signed_out");
                    s.Unbind(*this);
                    Reply(p::SignedOut{r.rid});
                } else if constexpr (std::is_same_v<T, p::ChangePassword>) {
                    if (auto e = CheckPassword(r.newPassword); !e.empty())
                        return Refuse(r.rid, p::acc::kBadPassword, e);
                    const std::string name = m_accountName;
                    auto row = s.m_store->Find(name);
                    lock.unlock();
                    const double now = s.Seconds();
                    bool ok = row && r.oldPassword.size() <= kMaxPassword &&
                              VerifyPassword(row->passwordHash, r.oldPassword);
                    auto hash = ok ? HashPassword(r.newPassword, config.cost) : std::nullopt;
                    lock.lock();
                    if (!ok) {
                        s.m_accountFailures.Failed(name, now);
                        s.m_addressFailures.Failed(m_address, now);
                        s.Log("password change refused for " + name + " from " + m_address);
                        return RefuseLater(r.rid, p::acc::kWrongPassword, "wrong password");
                    }
                    if (!hash)
                        return Refuse(r.rid, p::acc::kInternal, "the password could not be hashed");
                    // Signed out by another connection while the hashes were made: no change.
                    if (m_account != row->id)
                        return Refuse(r.rid, p::acc::kNotSignedIn, "sign in first");
                    NewToken token = MakeToken();
                    std::int64_t expires =
                        s.m_store->Now() + static_cast<std::int64_t>(config.tokenSeconds);
                    if (!s.m_store->ChangePassword(row->id, *hash, token.hash, expires))
                        return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                    s.EndOthers(*this, "password_changed");
                    m_token = token.hash;
                    s.Log("password changed: " + name);
                    Reply(p::SignedIn{r.rid, name, token.text, expires});
                } else if constexpr (std::is_same_v<T, p::GetProfile>) {
                    Reply(p::ProfileSnapshot{r.rid, s.m_store->Profile(account)});
                } else if constexpr (std::is_same_v<T, p::WriteProfile>) {
                    const char* code = nullptr;
                    if (auto e = CheckWrite(r, config.maxValueBytes, code); !e.empty())
                        return Refuse(r.rid, code, e);
                    if (r.device.size() > kMaxName)
                        return Refuse(r.rid, p::acc::kBadName, "a device id has at most 32 bytes");
                    bool repeated = false;
                    std::vector<p::ProfileEntry> changed =
                        s.m_store->Write(account, r.key, r.add, r.value, r.device, r.op, &repeated);
                    if (changed.empty())
                        return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                    Reply(p::ProfileWritten{r.rid, changed.front()});
                    if (repeated)
                        return;
                    for (std::size_t i = 1; i < changed.size(); ++i)
                        Reply(p::ProfileChanged{changed[i]});
                    for (AccountLink* other : s.Others(*this)) {
                        for (const p::ProfileEntry& e : changed)
                            other->Reply(p::ProfileChanged{e});
                    }
                } else if constexpr (std::is_same_v<T, p::UnlockAchievement>) {
                    if (!CheckAchievementId(r.id))
                        return Refuse(r.rid, p::acc::kBadName, "not an achievement id");
                    bool first = false;
                    std::optional<p::AchievementEntry> entry;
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
                        return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                    Reply(p::AchievementUnlocked{r.rid, *entry, first});
                } else if constexpr (std::is_same_v<T, p::GetAchievements>) {
                    Reply(p::AchievementList{r.rid, s.m_store->Achievements(account)});
                } else if constexpr (std::is_same_v<T, p::ReportScore>) {
                    if (std::find(config.leaderboards.begin(), config.leaderboards.end(),
                                  r.leaderboard) == config.leaderboards.end()) {
                        return Refuse(r.rid, p::acc::kUnknownLeaderboard, "no such leaderboard");
                    }
                    auto best = s.m_store->ReportScore(r.leaderboard, account, r.score);
                    if (!best)
                        return Refuse(r.rid, p::acc::kInternal, "the accounts database failed");
                    Reply(p::ScoreReported{r.rid, r.leaderboard, *best});
                } else {
                    static_assert(std::is_same_v<T, p::GetLeaderboard>);
                    if (std::find(config.leaderboards.begin(), config.leaderboards.end(),
                                  r.leaderboard) == config.leaderboards.end()) {
                        return Refuse(r.rid, p::acc::kUnknownLeaderboard, "no such leaderboard");
                    }
                    int top = std::clamp(r.top, 0, config.maxLeaderboardRows);
                    p::LeaderboardPage page =
                        s.m_store->Leaderboard(r.leaderboard, r.scope, top, account);
                    page.rid = r.rid;
                    Reply(page);
                }
            }
        },
        request);
}

}  // namespace fs::server::accounts
