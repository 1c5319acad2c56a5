#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Types.h"

namespace fs {

// The values and records of the multiplayer service, as the wire carries them.
using NetValue = protocol::Value;            // a text, an array of texts or a whole number
using NetProperties = protocol::Properties;  // named values of a room or a player
using NetPropertyChanges = protocol::PropertyChanges;  // nullopt removes a key
using RpcTarget = protocol::Target;
using RoomOptions = protocol::RoomOptions;
using RoomListEntry = protocol::RoomListEntry;
using JoinFailure = protocol::JoinFailure;

// The application settings a client connects with; the service refuses other ids or versions.
struct MultiplayerSettings {
    std::string appId;
    std::string appVersion;
    std::string serverUrl;  // ws://HOST:PORT or wss://HOST:PORT, for the network client
    // wss://: the PEM file of the authorities the server's certificate is checked against;
    // empty for the system's own.
    std::string caFile = {};
};

// One player of the current room.
struct NetPlayer {
    int actor = 0;
    std::string userId;
    std::string name;
    NetProperties props;
    bool isLocal = false;
    bool isMaster = false;
};

// The current room as this client knows it after the callbacks delivered so far.
struct NetRoom {
    std::string name;
    int maxPlayers = 0;
    bool visible = true;
    bool open = true;
    bool hasPassword = false;
    NetProperties props;
    std::vector<std::string> lobbyProps;
    int master = 0;
    std::vector<NetPlayer> players;  // by actor number
    // A server-run room (the service itself is the master and deals): this client's seat key,
    // which takes the seat back after a lost connection (RejoinRoom). Empty in any other room.
    // A credential: never logged or shown.
    std::string seatKey;
    bool serverRun() const { return !seatKey.empty(); }
    int playerCount() const { return static_cast<int>(players.size()); }
    // The player with this actor number, or nullptr.
    const NetPlayer* Player(int actor) const;
};

// A delivered remote call: the sender's actor number is the one the service knows.
struct RemoteCall {
    int sender = 0;
    std::string method;
    std::vector<NetValue> args;
};

enum class DisconnectCause {
    ClientRequest,   // Disconnect() was called
    ConnectFailed,   // the service could not be reached
    Refused,         // the service refused this client (detail: the error code)
    ConnectionLost,  // the connection broke or timed out
    ServerShutdown,  // the service is going away
};

// The callbacks of the service. Every one runs on the game's main thread, inside Poll().
class MultiplayerListener {
  public:
    virtual ~MultiplayerListener() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RoomListEntry>& /*rooms*/) {}
    virtual void OnRoomListRefused(const std::string& /*reason*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnJoinedRoom() {}
    virtual void OnCreateRoomFailed(JoinFailure /*reason*/, const std::string& /*message*/) {}
    virtual void OnJoinRoomFailed(JoinFailure /*reason*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const NetPlayer& /*player*/) {}
    // `inactive`: the member may come back. In a server-run room a member whose connection
    // dropped leaves with `inactive` (its seat is held), and again without it when the seat is
    // given up.
    virtual void OnPlayerLeftRoom(const NetPlayer& /*player*/, bool /*inactive*/) {}
    virtual void OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
    virtual void OnRoomPropertiesUpdate(const NetPropertyChanges& /*changed*/) {}
    virtual void OnRoomFlagsUpdate(bool /*visible*/, bool /*open*/) {}
    virtual void OnPlayerPropertiesUpdate(const NetPlayer& /*player*/,
                                          const NetPropertyChanges& /*changed*/) {}
    virtual void OnRemoteCall(const RemoteCall& /*call*/) {}
    // A refusal that did not end the connection (for example a call outside a room).
    virtual void OnServiceError(const std::string& /*code*/, const std::string& /*message*/) {}
    virtual void OnDisconnected(DisconnectCause /*cause*/, const std::string& /*detail*/) {}
};

// A room-based realtime multiplayer service. Requests return at once; their outcome arrives
// as callbacks on the listener from Poll(), which the game calls on its main thread once a
// frame. Requests made in a state where they cannot apply are ignored.
class Multiplayer {
  public:
    virtual ~Multiplayer() = default;

    virtual void SetListener(MultiplayerListener* listener) = 0;
    // Delivers every callback that has arrived, in order, on the calling thread.
    virtual void Poll() = 0;

    // --- connection ---
    // Connects; then OnConnectedToMaster, or OnDisconnected with the reason.
    virtual void Connect(const MultiplayerSettings& settings) = 0;
    // Ends the connection and any room; OnDisconnected(ClientRequest) follows.
    virtual void Disconnect() = 0;
    // True from OnConnectedToMaster to OnDisconnected.
    virtual bool IsConnected() const = 0;
    // The id the service gave this client ("" before OnConnectedToMaster).
    virtual const std::string& UserId() const = 0;
    // Whether the service offers server-run rooms (RoomOptions::serverRun); known from
    // OnConnectedToMaster on.
    virtual bool OffersServerRun() const { return false; }

    // --- lobby ---
    virtual void JoinLobby(const std::string& lobby) = 0;
    virtual void LeaveLobby() = 0;
    virtual bool InLobby() const = 0;
    // Asks for the visible rooms of `lobby` whose listed properties match `filter` and whose
    // names hold `search` (ignoring case), passing over the first `offset` of the service's
    // order (rooms one can join first, every creator in turn); then OnRoomListUpdate or
    // OnRoomListRefused.
    virtual void GetRoomList(const std::string& lobby, const std::string& filter,
                             const std::string& search = "", std::int64_t offset = 0) = 0;
    // Whether more rooms followed the last room list delivered (ask again with an offset).
    virtual bool RoomListHasMore() const = 0;

    // --- the local player (sent with the next create or join, and to the room when in one) ---
    virtual void SetPlayerName(const std::string& name) = 0;
    virtual void SetPlayerProperties(const NetPropertyChanges& changes) = 0;
    virtual const NetPlayer& LocalPlayer() const = 0;

    // --- rooms ---
    // Then OnCreatedRoom and OnJoinedRoom, or OnCreateRoomFailed.
    virtual void CreateRoom(const std::string& name, const RoomOptions& options,
                            const std::string& lobby) = 0;
    // Then OnJoinedRoom, or OnJoinRoomFailed.
    virtual void JoinRoom(const std::string& name, const std::string& password = "") = 0;
    // Takes back the seat `seatKey` opens in the server-run room `name` (the same actor and
    // user id as before); then OnJoinedRoom, or OnJoinRoomFailed (NotFound: the key opens no
    // seat any more). With `sitOut` (a device started again, with no table for the hand under
    // way) the server's bot keeps the seat until the next deal.
    virtual void RejoinRoom(const std::string& /*name*/, const std::string& /*seatKey*/,
                            bool /*sitOut*/) {}
    // Then OnLeftRoom and OnConnectedToMaster (back on the master server, out of the lobby).
    virtual void LeaveRoom(bool becomeInactive = false) = 0;
    // The current room, or nullptr outside a room.
    virtual const NetRoom* CurrentRoom() const = 0;
    virtual bool IsMasterClient() const = 0;
    virtual void SetRoomProperties(const NetPropertyChanges& changes) = 0;
    // Only the master client may change these.
    virtual void SetRoomVisible(bool visible) = 0;
    virtual void SetRoomOpen(bool open) = 0;

    // --- remote calls ---
    // Sends `method(args)` to `target` in the current room (`actor` for RpcTarget::Actor).
    // With All and AllBuffered the sender's own copy is delivered at the next Poll without
    // passing the service; with AllViaServer it comes back through the service.
    virtual void Call(const std::string& method, const std::vector<NetValue>& args,
                      RpcTarget target, int actor = 0) = 0;
};

}  // namespace fs
