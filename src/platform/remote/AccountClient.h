#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/net/TransportEvents.h"
#include "protocol/AccountMessages.h"
#include "protocol/Codec.h"

namespace fs {

// Refusals the client makes itself, without the server.
inline constexpr const char* kAccountOffline = "offline";      // no connection to the server
inline constexpr const char* kAccountInsecure = "insecure";    // a password over plain ws:// to
                                                               // an address not of this machine
inline constexpr const char* kAccountOther = "other_account";  // the profile of another account
                                                               // is open on this device

// Whether a password or a session token may go to `url`: over wss://, or over ws:// to a
// loopback address only.
bool MaySendPassword(const std::string& url);

// A client of the account service over one transport: says hello, sends requests and hands
// each answer to the callback given with its request. Requests and Poll run on one thread (the
// game's main thread); the transport may report from any.
class AccountClient {
  public:
    using Answer = std::function<void(const protocol::AccountReply&)>;

    explicit AccountClient(TransportFactory factory);
    ~AccountClient();
    AccountClient(const AccountClient&) = delete;
    AccountClient& operator=(const AccountClient&) = delete;

    // Calls `wake` (from any thread) when something has arrived for Poll.
    void SetWake(std::function<void()> wake) {
        m_wake = wake;
        m_inbox.SetWake(std::move(wake));
    }
    void SetWakeSignal(std::shared_ptr<WakeSignal> signal) {
        m_signal = signal;
        m_inbox.SetSignal(std::move(signal));
    }

    // A wss:// server's certificate is checked against the authorities of this PEM file from
    // the next Open on (empty, the default: the system's).
    void SetCaFile(std::string caFile) { m_caFile = std::move(caFile); }
    // Connects to `url` (nothing when connecting or connected already).
    void Open(const std::string& url);
    void Close();
    // Connected and greeted by the server.
    bool IsOpen() const { return m_state == State::Open; }
    bool IsIdle() const { return m_state == State::Closed; }
    const std::string& url() const { return m_url; }

    // Sends `request` (its rid is chosen here). Without a connection, or a password the url may
    // not carry, the answer is a refusal ("offline", "insecure") at the next Poll.
    void Request(protocol::AccountRequest request, Answer answer);

    // Runs the answers and events that have arrived.
    void Poll();
    // Runs `task` at the next Poll (a completion that needs no server).
    void Later(std::function<void()> task);

    std::function<void()> onOpened;
    std::function<void(const std::string& why)> onClosed;
    std::function<void(const protocol::AccountReply&)> onPushed;

  private:
    enum class State { Closed, Connecting, Open };
    void Handle(const TransportEvent& event);
    void Ended(const std::string& why);

    TransportFactory m_factory;
    std::unique_ptr<protocol::Codec> m_codec;
    TransportInbox m_inbox;
    std::unique_ptr<ClientTransport> m_transport;
    std::uint64_t m_generation = 0;
    State m_state = State::Closed;
    std::string m_url;
    std::string m_caFile;
    std::int64_t m_lastRid = 0;
    std::map<std::int64_t, Answer> m_waiting;
    std::vector<std::function<void()>> m_later;
    std::function<void()> m_wake;
    std::shared_ptr<WakeSignal> m_signal;
};

}  // namespace fs
