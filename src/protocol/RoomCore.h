#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Codec.h"
#include "protocol/Limits.h"
#include "protocol/Messages.h"
#include "protocol/Secrets.h"

namespace fs::protocol {

// One message of a room for some of its members, by actor number. A message the room keeps
// encoded (a buffered call) comes as `frame`, to be sent as it is.
struct Delivery {
    std::vector<int> to;
    ServerMessage message;
    std::shared_ptr<const std::string> frame;
};
using Outbox = std::vector<Delivery>;

// The rules of one room, the same for the server and the in-process service: admission
// (open, full, password), actor numbers from 1 in order of joining, the master client and
// its hand-over to the lowest actor number, room and player properties within their bytes,
// and remote calls with their targets and the room's call buffer (kept encoded, bounded by
// count and bytes). Single-threaded: its owner serialises every
// call. Each operation appends the messages it causes to an Outbox, in the order they must
// be delivered.
class RoomCore {
  public:
    // `options` must have passed CheckCreate. The password is hashed and not kept. `codec`
    // encodes the buffered calls and must outlive the room.
    RoomCore(std::string name, std::string lobby, RoomOptions options, const Limits& limits,
             const Codec& codec);

    // Checks a create request against the limits; empty when it passes.
    static std::string CheckCreate(const Limits& limits, const CreateRoom& create);
    // Checks a join request against the limits; empty when it passes.
    static std::string CheckJoin(const Limits& limits, const JoinRoom& join);

    // Admits a player: on success returns its actor number and queues the snapshot and the
    // buffered calls for it and the arrival for the others; otherwise the reason (closed, full,
    // wrong password). Every joiner is checked, the first one included.
    struct JoinResult {
        int actor = 0;
        std::optional<JoinFailure> failure;
    };
    // The creator's entry, part of creating the room: actor 1 and master whatever the options.
    // Only on a room nobody has entered yet.
    int EnterCreator(const std::string& userId, PlayerSpec player, Outbox& out);
    JoinResult Join(const std::string& userId, PlayerSpec player, std::string_view password,
                    Outbox& out);
    // Removes a member; tells the others and hands the master over when it was the master.
    void Leave(int actor, bool inactive, Outbox& out);

    std::optional<Refusal> SetRoomProps(int actor, const PropertyChanges& changes, Outbox& out);
    // Visibility and openness; only the master may change them.
    std::optional<Refusal> SetFlags(int actor, const SetRoomFlags& flags, Outbox& out);
    std::optional<Refusal> SetPlayerProps(int actor, const ::fs::protocol::SetPlayerProps& change,
                                          Outbox& out);
    // Relays a call from `actor`, stamped with that actor as its sender.
    std::optional<Refusal> Send(int actor, const Call& call, Outbox& out);

    const std::string& name() const { return m_name; }
    const std::string& lobby() const { return m_lobby; }
    bool visible() const { return m_visible; }
    bool empty() const { return m_players.empty(); }
    int playerCount() const { return static_cast<int>(m_players.size()); }
    int master() const { return m_master; }
    bool HasMember(int actor) const { return Find(actor) != nullptr; }
    std::size_t bufferedCalls() const { return m_buffer.size(); }
    std::size_t bufferedBytes() const { return m_bufferBytes; }
    bool hasPassword() const { return !m_password.empty(); }
    // Drops the buffered calls (the room is gone); later joiners would get none.
    void ReleaseBuffer();
    // The room as the lobby lists it: the lobby-listed properties in the order of
    // lobby_props, each one left out that would take them past maxListedBytes.
    RoomListEntry ListEntry() const;
    RoomSnapshot Snapshot() const;

  private:
    const PlayerInfo* Find(int actor) const;
    PlayerInfo* Find(int actor);
    std::vector<int> Actors(int except = 0) const;
    int Admit(const std::string& userId, PlayerSpec player, Outbox& out);

    const Limits& m_limits;
    const Codec& m_codec;
    std::string m_name;
    std::string m_lobby;
    bool m_visible;
    bool m_open;
    int m_maxPlayers;
    Properties m_props;
    std::size_t m_propsBytes = 0;  // WireBytes(m_props)
    std::vector<std::string> m_lobbyProps;
    PasswordHash m_password;
    std::vector<PlayerInfo> m_players;  // by actor number
    int m_master = 0;
    int m_nextActor = 1;
    std::vector<std::shared_ptr<const std::string>> m_buffer;  // encoded rpc frames
    std::size_t m_bufferBytes = 0;
};

}  // namespace fs::protocol
