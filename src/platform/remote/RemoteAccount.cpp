/*
 * Joins one AccountClient to a cloud store and a game-services object through the client's hooks.
 * onPushed and onClosed pass news and losses on to both, while onOpened decides what a new
 * connection does first: resume with the kept token or send a typed password. Whether m_tokens
 * holds a value governs reconnecting: onClosed arms a retry, Tick waits until it is due and
 * Connect starts it. Both ways of signing in end in SignedIn, which tells the games and then the
 * store.
 */
#include "platform/remote/RemoteAccount.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/Log.h"
#include "platform/net/WebSocketTransport.h"

namespace fs {

namespace {
// Account names are compared without case.
bool SameName(const std::string& a, const std::string& b) {
    // With both end iterators given, names of different length compare unequal. The casts matter
    // because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}
}  // namespace

RemoteAccount::RemoteAccount(const std::string& dataDir, const std::string& url,
                             const std::string& account, PostToMain post)
    : m_account(account),
      m_url(url),
      m_dataDir(dataDir),
      m_client(MakeWebSocketTransport),
      m_store(RemoteCloudStore::PathFor(dataDir, url, account), m_client, post),
      m_games(m_client) {
    m_client.onPushed = [this](const protocol::AccountReply& reply) {
        m_store.Pushed(reply);
        if (std::holds_alternative<protocol::SessionEnded>(reply))
            m_games.SetSignedOut();
    };
    m_client.onClosed = [this](const std::string& why) {
        // False means the link was lost, not that signing in failed, so an Initialise still
        // waiting for its first profile goes on waiting.
        m_store.SignedOut(false);
        if (!m_tokens)
            m_games.SetSignedOut();
        // The wait doubles with each loss: 1, 2, 4, 8, 16, 32, then 60 seconds, where 64 is
        // capped. The m_retrying test keeps a second close from doubling it again before Connect
        // has run.
        if (m_tokens && !m_retrying) {
            Log::Debug("the account server is out of reach (", why, "); trying again in ",
                       m_backoff, " s");
            m_retrying = true;
            m_retryAt = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(m_backoff * 1000));
            m_backoff = std::min(60.0, m_backoff * 2);
        }
    };
}

RemoteAccount::~RemoteAccount() {
    m_client.SetWake(nullptr);
}

void RemoteAccount::StayConnected(TokenFile tokens) {
    if (!tokens.Load())
        return;
    m_tokens = std::move(tokens);
    m_games.SetSignedIn(m_account);
    // The handler is set before Connect, so the opening that follows finds it.
    ResumeWhenOpened();
    Connect();
}

void RemoteAccount::ResumeWhenOpened() {
    m_client.onOpened = [this] {
        // Read from the file at each opening; after a sign-out m_tokens is empty and nothing is
        // sent.
        auto token = m_tokens ? m_tokens->Load() : std::nullopt;
        if (!token)
            return;
        m_client.Request(protocol::Resume{0, *token}, [this](const protocol::AccountReply& r) {
            if (std::holds_alternative<protocol::SignedIn>(r)) {
                m_backoff = 1;
                return SignedIn();
            }
            const auto* refused = std::get_if<protocol::AccountRefused>(&r);
            if (refused && refused->code == protocol::acc::kBadToken) {
                // Signed out elsewhere or expired: the player signs in again.
                Log::Error("the saved sign-in of ", m_account, " has ended");
                m_tokens->Remove();
                // Emptied before Close, so a close reported from here on arms no retry. Refusals
                // with another code keep the token for a later opening.
                m_tokens.reset();
                m_games.SetSignedOut();
                m_store.SignedOut(true);
                m_client.Close();
            }
        });
    };
}

void RemoteAccount::SignInWithPassword(bool signUp, const std::string& account,
                                       const std::string& password, SignInDone done) {
    if (!SameName(account, m_account)) {
        // The local copy and its queued writes belong to the account whose profile is open: the
        // connection never signs in to another one under them.
        if (!m_store.Retarget(RemoteCloudStore::PathFor(m_dataDir, m_url, account))) {
            return done(protocol::AccountRefused{
                0, kAccountOther,
                "the profile of " + m_account + " is open; start the game again to sign in to " +
                    account,
                0});
        }
        // Changed only once Retarget has agreed, so the name and the store's path move together.
        m_account = account;
    }
    auto send = [this, signUp, account, password, done] {
        protocol::AccountRequest request =
            signUp ? protocol::AccountRequest{protocol::SignUp{0, account, password}}
                   : protocol::AccountRequest{protocol::SignIn{0, account, password}};
        m_client.Request(request, [this, done](const protocol::AccountReply& r) {
            const auto* in = std::get_if<protocol::SignedIn>(&r);
            if (!in) {
                // Keeps a later opening from sending the refused password again.
                m_client.onOpened = nullptr;
                const auto* refused = std::get_if<protocol::AccountRefused>(&r);
                return done(refused ? *refused
                                    : protocol::AccountRefused{0, protocol::acc::kInternal,
                                                               "unexpected answer", 0});
            }
            TokenFile tokens(m_dataDir, m_url, m_account);
            tokens.Save(in->token);
            m_tokens = std::move(tokens);
            m_backoff = 1;
            // From now on a reopened connection resumes by token; this one is signed in already,
            // so SignedIn follows directly.
            ResumeWhenOpened();
            SignedIn();
            done(std::nullopt);
        });
    };
    if (m_client.IsOpen())
        return send();
    // While the sign-in waits for a connection, a failure goes to `done` instead of the retry
    // logic; the usual handler is put back on either outcome.
    auto previousClosed = m_client.onClosed;
    m_client.onOpened = [this, send, previousClosed] {
        m_client.onClosed = previousClosed;
        send();
    };
    m_client.onClosed = [this, done, previousClosed](const std::string& why) {
        m_client.onClosed = previousClosed;
        m_client.onOpened = nullptr;
        done(protocol::AccountRefused{0, kAccountOffline, "no server at " + m_url + ": " + why, 0});
    };
    if (m_client.IsIdle())
        m_client.Open(m_url);
}

void RemoteAccount::SignOut() {
    if (m_client.IsOpen())
        m_client.Request(protocol::SignOut{0}, [](const protocol::AccountReply&) {});
    if (m_tokens)
        m_tokens->Remove();
    // Without a token neither onClosed nor Tick reconnects.
    m_tokens.reset();
    m_retrying = false;
    m_client.onOpened = nullptr;
    m_games.SetSignedOut();
    m_store.SignedOut(false);
}

void RemoteAccount::Connect() {
    // Cleared first, so that a failure of this attempt can arm the next retry.
    m_retrying = false;
    m_client.Open(m_url);
}

void RemoteAccount::Tick() {
    m_store.Pump();
    if (m_tokens && m_retrying && m_client.IsIdle() &&
        std::chrono::steady_clock::now() >= m_retryAt) {
        Connect();
    }
}

void RemoteAccount::SignedIn() {
    m_games.SetSignedIn(m_account);
    m_store.SignedIn();
}

}  // namespace fs
