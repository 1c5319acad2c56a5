#include "platform/remote/RemoteAccount.h"

#include "platform/net/WebSocketTransport.h"

namespace fs {

RemoteAccount::RemoteAccount(const std::string& dataDir, const std::string& url,
                             const std::string& account, PostToMain post)
    : m_account(account),
      m_client(MakeWebSocketTransport),
      m_store(RemoteCloudStore::PathFor(dataDir, url, account), m_client, post),
      m_games(m_client) {
    m_client.onPushed = [this](const protocol::AccountReply& reply) {
        m_store.Pushed(reply);
        if (std::holds_alternative<protocol::SessionEnded>(reply))
            m_games.SetSignedOut();
    };
    m_client.onClosed = [this](const std::string&) {
        m_store.SignedOut(false);
        m_games.SetSignedOut();
    };
}

RemoteAccount::~RemoteAccount() {
    m_client.SetWake(nullptr);
}

void RemoteAccount::SignedIn() {
    m_games.SetSignedIn(m_account);
    m_store.SignedIn();
}

}  // namespace fs
