#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Codec.h"
#include "protocol/Limits.h"
#include "protocol/Messages.h"
#include "protocol/RateLimiter.h"
#include "protocol/SeatKeys.h"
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
// its hand-over to the lowest actor number, room properties (the master's alone) and player
// properties within their bytes, and remote calls with their targets and the room's call
// buffer (kept encoded, bounded by count and bytes).
//
// No member can cost another its place: the call buffer is shared out (the master half of it,
// every other member an equal part of the rest) and a call over its sender's share is refused
// to that sender alone; what a member has relayed is limited in bytes a second
// (Limits::relayBytesPerSecond), and its excess is refused rather than queued for readers who
// could not take it; no member may take another member's user id as its name. A member's
// buffered calls leave with it. Single-threaded: its owner serialises every call. Each
// operation appends the messages it causes to an Outbox, in the order they must be delivered.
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
    // The creator's entry, part of creating the room: actor 1 and master whatever the options
    // (in a server-run room: actor 2, the first after the server, and named in "HOST").
    // Only on a room nobody has entered yet.
    int EnterCreator(const std::string& userId, PlayerSpec player, Outbox& out);
    JoinResult Join(const std::string& userId, PlayerSpec player, std::string_view password,
                    Outbox& out);
    // Removes a member; tells the others and hands the master over when it was the master
    // (never in a server-run room, whose master is the server).
    void Leave(int actor, bool inactive, Outbox& out);

    // --- server-run rooms ---
    bool serverRun() const { return m_serverRun; }
    // The member's connection dropped at `now`: in a server-run room its seat is held for
    // `graceSeconds` (the others get player_left, inactive) and true is returned; otherwise
    // nothing happens and the caller removes the member with Leave.
    bool Hold(int actor, double now, double graceSeconds, Outbox& out);
    // A member coming back with its seat key: while its seat is held, or while it is connected
    // (the new connection takes the seat over; `replaced` says so and the caller drops the old
    // one). The member keeps its actor number and user id and gets the snapshot, a new seat key
    // and the buffered calls; the others get player_entered. A key that opens no seat of this
    // room: failure NotFound.
    struct RejoinResult {
        int actor = 0;
        bool replaced = false;
        std::string userId;  // the seat's
        std::optional<JoinFailure> failure;
    };
    RejoinResult Rejoin(std::string_view seatKey, PlayerSpec player, double now, Outbox& out);
    // Gives up every held seat whose grace ended by `now`, as Leave does; returns their actors.
    std::vector<int> ExpireHeld(double now, Outbox& out);
    // The earliest end of a grace period, if any seat is held.
    std::optional<double> NextExpiry() const;

    // The clock (seconds, monotonic) the relay limit counts by; the steady clock by default.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // Only the master may change the room's properties.
    std::optional<Refusal> SetRoomProps(int actor, const PropertyChanges& changes, Outbox& out);
    // Visibility and openness; only the master may change them.
    std::optional<Refusal> SetFlags(int actor, const SetRoomFlags& flags, Outbox& out);
    std::optional<Refusal> SetPlayerProps(int actor, const ::fs::protocol::SetPlayerProps& change,
                                          Outbox& out);
    // Relays a call from `actor`, stamped with that actor as its sender.
    std::optional<Refusal> Send(int actor, const Call& call, Outbox& out);
    // Counts `bytes` relayed from `actor` against its relay limit; the refusal (nothing
    // counted) when they would pass it. For calls relayed without Send.
    std::optional<Refusal> TakeRelay(int actor, std::size_t bytes);
    // The members a call from `actor` reaches (as Send delivers it, in actor order), or the
    // refusal of the call; `to` is cleared first. For relaying a call without decoding its
    // arguments; a Target::AllBuffered call must go through Send, which keeps it.
    std::optional<Refusal> Receivers(int actor, std::string_view method, Target target,
                                     int receiver, std::vector<int>& to) const;

    const std::string& name() const { return m_name; }
    const std::string& lobby() const { return m_lobby; }
    bool visible() const { return m_visible; }
    // No member is left but the server (held seats count as members).
    bool empty() const { return m_players.size() <= (m_serverRun ? 1u : 0u); }
    // The people of the room, held seats included, the server not.
    int playerCount() const { return static_cast<int>(m_players.size()) - (m_serverRun ? 1 : 0); }
    int master() const { return m_master; }
    bool HasMember(int actor) const { return Find(actor) != nullptr; }
    std::size_t bufferedCalls() const { return m_buffer.size(); }
    std::size_t bufferedBytes() const { return m_bufferBytes; }
    // The bytes and calls of the buffer `actor` may hold.
    std::size_t BufferShareBytes(int actor) const;
    std::size_t BufferShareCalls(int actor) const;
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
    // Whether `name` is the user id of a member other than `actor`.
    bool NamesAnotherMember(const std::string& name, int actor) const;
    std::size_t Share(std::size_t whole, int actor) const;

    // What one member holds of the room's shared budgets.
    struct Budget {
        explicit Budget(const Limits& limits)
            : relay(limits.relayBytesPerSecond, limits.relayBurstBytes) {}
        RateLimiter relay;
        std::size_t bufferedBytes = 0;
        std::size_t bufferedCalls = 0;
    };
    struct BufferedCall {
        int actor;
        std::shared_ptr<const std::string> frame;
    };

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
    bool m_serverRun = false;
    SeatKeys m_seatKeys;
    std::map<int, double> m_held;        // held seats by actor: the end of their grace
    std::vector<BufferedCall> m_buffer;  // encoded rpc frames, with their senders
    std::size_t m_bufferBytes = 0;
    std::map<int, Budget> m_budgets;  // by actor, for every member
    std::function<double()> m_clock;
};

}  // namespace fs::protocol
