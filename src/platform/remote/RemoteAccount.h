#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/remote/AccountClient.h"
#include "platform/remote/AccountWait.h"
#include "platform/remote/RemoteCloudStore.h"
#include "platform/remote/RemoteGameServices.h"

namespace fs {

// The profile backends of one account on a foursets-server: the connection, the cloud store
// with its local copy, and the game services, wired together. The connection's answers are
// handled on the main thread through `post`.
class RemoteAccount {
  public:
    RemoteAccount(const std::string& dataDir, const std::string& url, const std::string& account,
                  PostToMain post);
    ~RemoteAccount();

    AccountClient& client() { return m_client; }
    RemoteCloudStore& store() { return m_store; }
    RemoteGameServices& games() { return m_games; }
    // The connection is signed in to the account (by the owner): the store syncs.
    void SignedIn();

    // Keeps the account connected on its own, with the token this device keeps (from an
    // earlier sign-in): connects now, and after a lost connection again when Tick finds the
    // retry due. With a kept token the player counts as signed in at once, so the game starts
    // from the local copy without the network.
    void StayConnected(TokenFile tokens);
    // Main thread, every frame or so.
    void Tick();

    // Signs up or in with a password typed by the player, connecting first when needed; the
    // account replaces the one given at construction when the profile has not been opened yet.
    // On success the token is kept and the account stays connected; `done` gets the refusal
    // otherwise (kAccountOther, at once, for another account once a profile is open).
    using SignInDone = std::function<void(const std::optional<protocol::AccountRefused>&)>;
    void SignInWithPassword(bool signUp, const std::string& account, const std::string& password,
                            SignInDone done);
    // Signs the player out: the server is told (it ends every session of the account) when
    // connected, the kept token is removed at once, and the profile stops syncing until the
    // player signs in again with a password.
    void SignOut();
    const std::string& account() const { return m_account; }
    const std::string& url() const { return m_url; }

  private:
    void Connect();
    void ResumeWhenOpened();

    std::string m_account;
    std::string m_url;
    std::string m_dataDir;
    std::optional<TokenFile> m_tokens;
    std::chrono::steady_clock::time_point m_retryAt{};
    double m_backoff = 1;
    bool m_retrying = false;
    AccountClient m_client;
    RemoteCloudStore m_store;
    RemoteGameServices m_games;
};

}  // namespace fs
