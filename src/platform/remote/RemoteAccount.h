#pragma once

#include <memory>
#include <string>

#include "platform/remote/AccountClient.h"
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

  private:
    std::string m_account;
    AccountClient m_client;
    RemoteCloudStore m_store;
    RemoteGameServices m_games;
};

}  // namespace fs
