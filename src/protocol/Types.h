#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fs::protocol {

// The protocol version spoken by this build; a peer with another version is refused.
inline constexpr int kProtocolVersion = 1;

// One argument of a remote call or one property value: a text, an array of texts or a whole
// number.
using Value = std::variant<std::string, std::vector<std::string>, std::int64_t>;

// Named values of a room or a player, ordered by name.
using Properties = std::map<std::string, Value>;

// A change of properties: a value sets the key, nullopt removes it.
using PropertyChanges = std::map<std::string, std::optional<Value>>;

// Who receives a remote call.
enum class Target {
    All,           // every member; the sender runs its own copy at once, without the server
    AllBuffered,   // as All, and the room keeps the call and replays it to later joiners
    Others,        // every member except the sender
    AllViaServer,  // every member; the sender's copy also comes back through the server
    Actor,         // one member, named by actor number
};

// Why a create or join was refused.
enum class JoinFailure {
    NameTaken,
    Full,
    Closed,
    NotFound,
    WrongPassword,
    ServerFull,     // the server holds its maximum of rooms
    AlreadyInRoom,  // the client is in a room (or entering one) already
    Invalid,        // a name, option or property outside the limits
};

// A room's settings at creation. The password is only ever used by the server to admit
// joiners; it is never sent back to any client.
struct RoomOptions {
    bool visible = true;
    bool open = true;
    int maxPlayers = 4;
    Properties props;
    std::vector<std::string> lobbyProps;  // the keys of props shown in the lobby's room list
    std::string password;                 // empty: no password
    // The server is the room's master: a member of its own (actor 1, never a device) that
    // keeps the role; the creator is named in the room property "HOST"; members get seat keys
    // and keep their seats for a grace period when their connection drops (RoomCore).
    bool serverRun = false;
};

// What a client says about itself when it creates or joins a room.
struct PlayerSpec {
    std::string name;
    Properties props;
};

// A member of a room as every member sees it.
struct PlayerInfo {
    int actor = 0;
    std::string userId;
    std::string name;
    Properties props;
};

// One entry of a room list: never the password, only whether there is one.
struct RoomListEntry {
    std::string name;
    int players = 0;
    int maxPlayers = 0;
    bool open = true;
    bool hasPassword = false;
    Properties props;  // only the lobby-listed ones
};

// A room as its members see it when they enter.
struct RoomSnapshot {
    std::string name;
    int maxPlayers = 0;
    bool visible = true;
    bool open = true;
    bool hasPassword = false;
    Properties props;
    std::vector<std::string> lobbyProps;
    int master = 0;
    std::vector<PlayerInfo> players;  // by actor number
};

// Stable text names of the enumerations, as they travel on the wire.
const char* TargetName(Target target);
std::optional<Target> TargetFromName(const std::string& name);
const char* JoinFailureName(JoinFailure failure);
std::optional<JoinFailure> JoinFailureFromName(const std::string& name);

}  // namespace fs::protocol
