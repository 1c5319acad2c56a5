#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/net/TransportEvents.h"
#include "platform/services/Multiplayer.h"
#include "protocol/Codec.h"

namespace fs {

// The multiplayer service as a client of the room protocol, over any transport: keeps the
// mirror of the current room, turns requests into messages and messages into callbacks.
// Requests and Poll run on the game's main thread; the transport may report from any thread.
class ProtocolClient : public Multiplayer {
  public:
    explicit ProtocolClient(TransportFactory factory);
    ~ProtocolClient() override;

    // Also wakes `signal` on every event that arrives (tools and tests).
    void SetWakeSignal(std::shared_ptr<WakeSignal> signal) { m_inbox.SetSignal(std::move(signal)); }
    // Calls `wake` from the transport's thread when an event arrives, for example to post a
    // Poll onto the scene's main-thread queue.
    void SetWake(std::function<void()> wake) { m_inbox.SetWake(std::move(wake)); }

    void SetListener(MultiplayerListener* listener) override { m_listener = listener; }
    void Poll() override;

    void Connect(const MultiplayerSettings& settings) override;
    void Disconnect() override;
    bool IsConnected() const override {
        return m_state != State::Disconnected && m_state != State::Connecting;
    }
    const std::string& UserId() const override { return m_userId; }
    bool OffersServerRun() const override { return m_offersServerRun && IsConnected(); }

    void JoinLobby(const std::string& lobby) override;
    void LeaveLobby() override;
    bool InLobby() const override { return m_inLobby; }
    void GetRoomList(const std::string& lobby, const std::string& filter,
                     const std::string& search = "", std::int64_t offset = 0) override;
    bool RoomListHasMore() const override { return m_listHasMore; }

    void SetPlayerName(const std::string& name) override;
    void SetPlayerProperties(const NetPropertyChanges& changes) override;
    const NetPlayer& LocalPlayer() const override { return m_local; }

    void CreateRoom(const std::string& name, const RoomOptions& options,
                    const std::string& lobby) override;
    void JoinRoom(const std::string& name, const std::string& password = "") override;
    void RejoinRoom(const std::string& name, const std::string& seatKey, bool sitOut) override;
    void LeaveRoom(bool becomeInactive = false) override;
    const NetRoom* CurrentRoom() const override { return m_room ? &*m_room : nullptr; }
    bool IsMasterClient() const override;
    void SetRoomProperties(const NetPropertyChanges& changes) override;
    void SetRoomVisible(bool visible) override;
    void SetRoomOpen(bool open) override;

    void Call(const std::string& method, const std::vector<NetValue>& args, RpcTarget target,
              int actor = 0) override;

    // Sends a message as it stands (tools and tests that speak the protocol directly).
    void SendRaw(std::string frame);
    // Sees every frame that arrives, before it is handled, on the polling thread.
    void SetFrameObserver(std::function<void(const std::string&)> observer) {
        m_frameObserver = std::move(observer);
    }
    // Whether callbacks made by requests wait for the next Poll.
    bool HasPendingCallbacks() const { return !m_later.empty(); }

  private:
    enum class State { Disconnected, Connecting, Handshaking, OnMaster, Joining, InRoom, Leaving };

    void Send(const protocol::ClientMessage& message);
    void Handle(const TransportEvent& event);
    void HandleMessage(protocol::ServerMessage& message);
    void EndConnection(DisconnectCause cause, const std::string& detail);
    void Later(std::function<void()> task) { m_later.push_back(std::move(task)); }
    void RefreshFlags();
    NetPlayer* FindPlayer(int actor);
    // A create or join answered with a redirect: the same request to the node at `url`, on a
    // new connection, without the game seeing anything but the request's outcome.
    void Follow(const protocol::Redirect& redirect);
    // The create or join being carried out fails with `reason`.
    void EnterFailed(JoinFailure reason, const std::string& message);

    TransportFactory m_factory;
    std::unique_ptr<protocol::Codec> m_codec;
    TransportInbox m_inbox;
    std::unique_ptr<ClientTransport> m_transport;
    std::uint64_t m_generation = 0;
    MultiplayerListener* m_listener = nullptr;
    MultiplayerSettings m_settings;

    State m_state = State::Disconnected;
    bool m_creating = false;
    bool m_inLobby = false;
    std::string m_lobby;                                // the lobby last joined
    std::optional<protocol::ClientMessage> m_entering;  // the create or join being carried out
    std::string m_url;                                  // of the connection (redirects change it)
    int m_redirects = 0;        // followed for the request being carried out
    bool m_following = false;   // connecting to the node of a redirect
    bool m_quietLobby = false;  // the lobby joined again after a redirect: no callback
    std::string m_userId;
    bool m_offersServerRun = false;
    std::string m_fatalCode;  // the code of the last fatal error before the close
    bool m_listHasMore = false;
    NetPlayer m_local;
    std::optional<NetRoom> m_room;
    std::map<int, NetPlayer> m_held;  // server-run: members whose seat is held after a drop
    std::deque<std::function<void()>> m_later;
    std::function<void(const std::string&)>
        m_frameObserver;  // callbacks made by requests, for the next Poll
};

}  // namespace fs
