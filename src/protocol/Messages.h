#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/Types.h"

namespace fs::protocol {

// --- client to server -------------------------------------------------------------------

struct Hello {
    std::string appId;
    std::string appVersion;
    int protocol = kProtocolVersion;
};
struct JoinLobby {
    std::string lobby;
};
struct LeaveLobby {};
struct ListRooms {
    std::string lobby;
    std::string filter;
    std::int64_t offset = 0;  // rooms of the list's order to pass over (paging)
    std::string search = {};  // only rooms whose name holds it, ignoring case; empty: all
};
struct CreateRoom {
    std::string room;
    std::string lobby;
    RoomOptions options;
    PlayerSpec player;
};
struct JoinRoom {
    std::string room;
    std::string password;
    PlayerSpec player;
    std::string seatKey{};  // not empty: take back the seat this key opens (server-run rooms)
    bool sitOut = false;    // with seatKey: no table here for the hand under way (a restart)
};
struct LeaveRoom {
    bool inactive = false;
};
struct SetRoomProps {
    PropertyChanges props;
};
struct SetRoomFlags {
    std::optional<bool> visible;
    std::optional<bool> open;
};
struct SetPlayerProps {
    std::optional<std::string> name;
    PropertyChanges props;
};
struct Call {
    std::string method;
    std::vector<Value> args;
    Target target = Target::All;
    int actor = 0;  // the receiver, for Target::Actor
};

using ClientMessage = std::variant<Hello, JoinLobby, LeaveLobby, ListRooms, CreateRoom, JoinRoom,
                                   LeaveRoom, SetRoomProps, SetRoomFlags, SetPlayerProps, Call>;

// --- server to client -------------------------------------------------------------------

struct Welcome {
    std::string userId;
    int protocol = kProtocolVersion;
    bool serverRun = false;  // the server offers server-run rooms
};
// A refusal. When fatal, the server closes the connection right after it.
struct Error {
    std::string code;
    std::string message;
    bool fatal = false;
};
struct JoinedLobby {
    std::string lobby;
};
struct LeftLobby {};
struct RoomList {
    std::string lobby;
    std::vector<RoomListEntry> rooms;
    bool more = false;  // rooms follow these in the list's order (ask again with an offset)
};
struct RoomListRefused {
    std::string reason;
};
struct JoinedRoom {
    RoomSnapshot room;
    int actor = 0;          // the receiver's own actor number
    std::string seatKey{};  // server-run rooms: the receiver's seat key; empty otherwise
};
struct JoinFailed {
    bool create = false;  // refused a create (true) or a join (false)
    JoinFailure reason = JoinFailure::NotFound;
    std::string message;
};
struct LeftRoom {};
struct PlayerEntered {
    PlayerInfo player;
};
struct PlayerLeft {
    int actor = 0;
    bool inactive = false;
};
struct MasterSwitched {
    int actor = 0;
};
struct RoomPropsChanged {
    PropertyChanges props;
    int sender = 0;
};
struct RoomFlagsChanged {
    bool visible = true;
    bool open = true;
};
struct PlayerPropsChanged {
    int actor = 0;
    std::optional<std::string> name;
    PropertyChanges props;
};
// A delivered remote call; `sender` is stamped by the server, never taken from the client.
struct Rpc {
    int sender = 0;
    std::string method;
    std::vector<Value> args;
};
// A create or join of a room that lives on another node of the server's cluster: the client
// asks `url` again (answered instead of joined_room or join_failed).
struct Redirect {
    bool create = false;  // a create (true) or a join (false) is sent elsewhere
    std::string room;
    std::string url;
};

using ServerMessage =
    std::variant<Welcome, Error, JoinedLobby, LeftLobby, RoomList, RoomListRefused, JoinedRoom,
                 JoinFailed, LeftRoom, PlayerEntered, PlayerLeft, MasterSwitched, RoomPropsChanged,
                 RoomFlagsChanged, PlayerPropsChanged, Rpc, Redirect>;

// Error codes the server sends.
namespace errc {
inline constexpr const char* kMalformed = "malformed";
inline constexpr const char* kTooLarge = "too_large";
inline constexpr const char* kRateLimited = "rate_limited";
inline constexpr const char* kHelloRequired = "hello_required";
inline constexpr const char* kAppMismatch = "app_mismatch";
inline constexpr const char* kProtocolMismatch = "protocol_mismatch";
inline constexpr const char* kOverLimit = "over_limit";
inline constexpr const char* kBufferFull = "buffer_full";
inline constexpr const char* kNotInRoom = "not_in_room";
inline constexpr const char* kNotMaster = "not_master";
inline constexpr const char* kShutdown = "shutdown";
inline constexpr const char* kSlowConsumer = "slow_consumer";
inline constexpr const char* kIdle = "idle_timeout";
inline constexpr const char* kRelayLimited = "relay_limited";
inline constexpr const char* kNameRefused = "name_refused";
// A server-run room's member that kept sending calls its match refused.
inline constexpr const char* kTooManyRefused = "too_many_refused";
}  // namespace errc

}  // namespace fs::protocol
