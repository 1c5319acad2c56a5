/*
 * Holds the state of one room and applies requests to it without sending anything itself: messages
 * are appended to the caller's Outbox with their receivers, in the order they are to go out. The
 * constructor sets up the room, EnterCreator then admits the first member, and Join or Rejoin
 * bring in others. Requests that change properties or send calls run their checks first, charge
 * the member's relay budget last and only then change state, so a refusal leaves the room as it
 * was. Server-run rooms also have a member of their own as master and can hold a lost member's
 * seat until a deadline.
 */
#include "protocol/RoomCore.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>

namespace fs::protocol {

namespace {

constexpr int kMaxPlayers = 4;

// Returns the first problem as text, or an empty string when the spec passes; CheckCreate and
// CheckJoin do the same.
std::string CheckSpec(const Limits& limits, const PlayerSpec& p) {
    if (auto e = CheckName(limits, "player name", p.name, true); !e.empty())
        return e;
    if (auto e = CheckProperties(limits, p.props); !e.empty())
        return e;
    if (WireBytes(p.props) > limits.maxPlayerPropsBytes) {
        return "player properties longer than " + std::to_string(limits.maxPlayerPropsBytes) +
               " bytes";
    }
    return {};
}

// The two single bytes are the separators after the key and after the value. BytesAfter adds and
// subtracts this amount, so it must match what WireBytes counts per entry of a whole property set.
std::size_t EntryBytes(const std::string& key, const Value& value) {
    return WireBytes(key) + 1 + WireBytes(value) + 1;
}

// The wire bytes of `props` (now `bytes`) after applying `changes`.
std::size_t BytesAfter(const Properties& props, std::size_t bytes, const PropertyChanges& changes) {
    // Each change is measured against the unchanged `props`, so this must run before Apply. With
    // 100 bytes now, replacing a 20-byte entry by a 30-byte one gives 110, removing it gives 80,
    // and removing an absent key changes nothing.
    for (const auto& [k, v] : changes) {
        auto it = props.find(k);
        if (it != props.end())
            bytes -= EntryBytes(k, it->second);
        if (v)
            bytes += EntryBytes(k, *v);
    }
    return bytes;
}

Refusal OverLimit(std::string message) {
    return Refusal{errc::kOverLimit, std::move(message)};
}

// The number of properties after applying `changes` to `props`.
std::size_t CountAfter(const Properties& props, const PropertyChanges& changes) {
    std::size_t n = props.size();
    for (const auto& [k, v] : changes) {
        bool had = props.count(k) > 0;
        if (v && !had)
            ++n;
        if (!v && had)
            --n;
    }
    return n;
}

// The bytes a change takes as encoded (a removal as its key and null).
std::size_t ChangeBytes(const PropertyChanges& changes) {
    // Removing a key of 6 wire bytes counts 2 + 6 + 1 + 4 + 1 = 14, so removals use up relay
    // budget too.
    std::size_t n = 2;
    for (const auto& [k, v] : changes)
        n += WireBytes(k) + 1 + (v ? WireBytes(*v) : 4) + 1;
    return n;
}

void Apply(Properties& props, const PropertyChanges& changes) {
    for (const auto& [k, v] : changes) {
        if (v) {
            props[k] = *v;
        } else {
            props.erase(k);
        }
    }
}

}  // namespace

RoomCore::RoomCore(std::string name, std::string lobby, RoomOptions options, const Limits& limits,
                   const Codec& codec)
    : m_limits(limits),
      m_codec(codec),
      m_name(std::move(name)),
      m_lobby(std::move(lobby)),
      m_visible(options.visible),
      m_open(options.open),
      m_maxPlayers(options.maxPlayers),
      m_props(std::move(options.props)),
      m_lobbyProps(std::move(options.lobbyProps)),
      m_password(options.password),
      m_serverRun(options.serverRun),
      m_clock([] {
          using namespace std::chrono;
          return duration<double>(steady_clock::now().time_since_epoch()).count();
      }) {
    assert(m_maxPlayers >= 1 && m_maxPlayers <= kMaxPlayers);
    // A running total that spares measuring the properties again on each change. Code that alters
    // m_props must update it as well, as EnterCreator and SetRoomProps do.
    m_propsBytes = WireBytes(m_props);
    // The server's own member takes actor number 1 and is master before anyone enters, so Admit
    // finds a master set and the creator does not become one.
    if (m_serverRun) {
        std::string id = NewBotStyleId();
        m_players.push_back(PlayerInfo{m_nextActor++, id, id, {}});
        m_master = m_players.front().actor;
    }
}

// Compares with user ids, not display names, so two members may share a display name. The member
// `actor` is left out, which lets it use its own id as its name.
bool RoomCore::NamesAnotherMember(const std::string& name, int actor) const {
    for (const PlayerInfo& p : m_players) {
        if (p.actor != actor && p.userId == name)
            return true;
    }
    return false;
}

// The master gets half, rounded up, and the other seats split the rest. For 1000 and four seats
// that is 500 for the master and 500 / 3 = 166 for another member. The early return for one seat
// also avoids dividing by zero.
std::size_t RoomCore::Share(std::size_t whole, int actor) const {
    if (m_maxPlayers <= 1)
        return whole;
    const std::size_t half = whole / 2;
    if (actor == m_master)
        return whole - half;
    return half / static_cast<std::size_t>(m_maxPlayers - 1);
}

std::size_t RoomCore::BufferShareBytes(int actor) const {
    return Share(m_limits.maxBufferedBytes, actor);
}

std::size_t RoomCore::BufferShareCalls(int actor) const {
    return Share(m_limits.maxBufferedCalls, actor);
}

std::optional<Refusal> RoomCore::TakeRelay(int actor, std::size_t bytes) {
    // Admit creates the budget and Leave erases it, so having none is answered as not being in a
    // room.
    auto it = m_budgets.find(actor);
    if (it == m_budgets.end())
        return Refusal{errc::kNotInRoom, "not in a room", false};
    if (!it->second.relay.Take(m_clock(), static_cast<double>(bytes))) {
        return Refusal{errc::kRelayLimited,
                       "more bytes a second than your room-mates are given; refused", false};
    }
    return std::nullopt;
}

std::string RoomCore::CheckCreate(const Limits& limits, const CreateRoom& c) {
    if (auto e = CheckName(limits, "room name", c.room); !e.empty())
        return e;
    if (auto e = CheckName(limits, "lobby name", c.lobby, true); !e.empty())
        return e;
    // The constructor asserts this same range, so options have to pass here before a room is built
    // from them.
    if (c.options.maxPlayers < 1 || c.options.maxPlayers > kMaxPlayers) {
        return "max players must be 1 to " + std::to_string(kMaxPlayers);
    }
    if (auto e = CheckProperties(limits, c.options.props); !e.empty())
        return e;
    if (WireBytes(c.options.props) > limits.maxRoomPropsBytes) {
        return "room properties longer than " + std::to_string(limits.maxRoomPropsBytes) + " bytes";
    }
    if (c.options.lobbyProps.size() > limits.maxProperties)
        return "too many lobby properties";
    for (const std::string& k : c.options.lobbyProps) {
        if (auto e = CheckName(limits, "lobby property", k); !e.empty())
            return e;
    }
    if (c.options.password.size() > limits.maxPasswordBytes)
        return "password too long";
    return CheckSpec(limits, c.player);
}

std::string RoomCore::CheckJoin(const Limits& limits, const JoinRoom& j) {
    if (auto e = CheckName(limits, "room name", j.room); !e.empty())
        return e;
    if (j.password.size() > limits.maxPasswordBytes)
        return "password too long";
    if (j.seatKey.size() > 64)
        return "seat key too long";
    return CheckSpec(limits, j.player);
}

const PlayerInfo* RoomCore::Find(int actor) const {
    for (const PlayerInfo& p : m_players) {
        if (p.actor == actor)
            return &p;
    }
    return nullptr;
}

PlayerInfo* RoomCore::Find(int actor) {
    // Reuses the const search; the cast is allowed because this object is not const. The pointer
    // should not be kept once a member enters or leaves.
    return const_cast<PlayerInfo*>(static_cast<const RoomCore*>(this)->Find(actor));
}

std::vector<int> RoomCore::Actors(int except) const {
    std::vector<int> out;
    out.reserve(m_players.size());
    for (const PlayerInfo& p : m_players) {
        if (p.actor != except)
            out.push_back(p.actor);
    }
    return out;
}

int RoomCore::EnterCreator(const std::string& userId, PlayerSpec player, Outbox& out) {
    // Only valid on a new room: the next number is 1, or 2 when the constructor has given 1 to the
    // server's member, which empty() does not count.
    assert(m_nextActor == (m_serverRun ? 2 : 1) && empty());
    if (m_serverRun) {
        // The host is set before the entry, so the creator's snapshot names it.
        Value host = userId;
        // Must come before the assignment, since it subtracts the size of any HOST value the
        // options brought along, which the next line overwrites.
        m_propsBytes = BytesAfter(m_props, m_propsBytes, {{"HOST", host}});
        m_props["HOST"] = std::move(host);
    }
    return Admit(userId, std::move(player), out);
}

RoomCore::JoinResult RoomCore::Join(const std::string& userId, PlayerSpec player,
                                    std::string_view password, Outbox& out) {
    JoinResult r;
    // The first reason that applies is the one reported: a room both closed and full answers
    // Closed, and the password is tested only when there is a free place.
    if (!m_open) {
        r.failure = JoinFailure::Closed;
    } else if (playerCount() >= m_maxPlayers) {
        r.failure = JoinFailure::Full;
    } else if (!m_password.Check(password)) {
        // Actor numbers start at 1, so 0 excludes nobody and the name is compared with the id of
        // each present member.
        r.failure = JoinFailure::WrongPassword;
    } else if (NamesAnotherMember(player.name, 0)) {
        r.failure = JoinFailure::Invalid;  // a name that would pass for a member's id
    } else {
        r.actor = Admit(userId, std::move(player), out);
    }
    return r;
}

int RoomCore::Admit(const std::string& userId, PlayerSpec player, Outbox& out) {
    // m_nextActor only grows, so the number of a member that left is not given out again.
    PlayerInfo info{m_nextActor++, userId, std::move(player.name), std::move(player.props)};
    const int actor = info.actor;
    m_players.push_back(info);
    m_budgets.emplace(actor, Budget(m_limits));
    if (m_master == 0)
        m_master = actor;

    // The member, its budget and the master are set by now, so the snapshot shows the newcomer
    // itself and a valid master. It goes out ahead of the buffered calls, which may refer to the
    // room it describes.
    out.push_back({{actor},
                   JoinedRoom{Snapshot(), actor, m_serverRun ? m_seatKeys.Issue(actor) : ""},
                   nullptr});
    // Buffered calls are replayed in the order they were sent. The frame holds the encoded Rpc;
    // LeftRoom{} only fills the message field beside it.
    for (const BufferedCall& call : m_buffer)
        out.push_back({{actor}, LeftRoom{}, call.frame});
    std::vector<int> others = Actors(actor);
    if (!others.empty())
        out.push_back({std::move(others), PlayerEntered{std::move(info)}, nullptr});
    return actor;
}

void RoomCore::Leave(int actor, bool inactive, Outbox& out) {
    auto it = std::find_if(m_players.begin(), m_players.end(),
                           [&](const PlayerInfo& p) { return p.actor == actor; });
    // An unknown actor is ignored, so leaving twice sends nothing the second time.
    if (it == m_players.end())
        return;
    m_players.erase(it);
    m_budgets.erase(actor);
    // Its buffered calls go with it, so that no one can fill the buffer by coming back anew.
    std::erase_if(m_buffer, [&](const BufferedCall& call) {
        if (call.actor != actor)
            return false;
        // The predicate runs once per call, so the total drops by exactly the frames removed.
        m_bufferBytes -= call.frame->size();
        return true;
    });
    m_seatKeys.Forget(actor);
    m_held.erase(actor);
    if (empty()) {
        // A server-run room counts as empty while the server's own member is still listed, so that
        // one is cleared here.
        m_players.clear();
        m_master = 0;
        return;
    }
    out.push_back({Actors(), PlayerLeft{actor, inactive}, nullptr});
    // Members are appended with growing numbers and erasing keeps their order, so the front is the
    // longest present. A server-run room keeps its own member as master.
    if (m_master == actor && !m_serverRun) {
        m_master = m_players.front().actor;  // the lowest actor number left
        out.push_back({Actors(), MasterSwitched{m_master}, nullptr});
    }
}

bool RoomCore::Hold(int actor, double now, double graceSeconds, Outbox& out) {
    // A member already held is refused, so a second call cannot push its deadline back.
    if (!m_serverRun || actor == m_master || !HasMember(actor) || m_held.count(actor))
        return false;
    // With now = 100 and 30 seconds of grace the seat is kept until 130. The member stays in
    // m_players with its number, properties and buffered calls, and still counts among the
    // receivers; the others are told it left as inactive. Hold, Rejoin and ExpireHeld must be
    // given times from the same clock.
    m_held[actor] = now + graceSeconds;
    m_seatKeys.Hold(actor, now, graceSeconds);
    out.push_back({Actors(actor), PlayerLeft{actor, true}, nullptr});
    return true;
}

RoomCore::RejoinResult RoomCore::Rejoin(std::string_view seatKey, PlayerSpec player, double now,
                                        Outbox& out) {
    RejoinResult r;
    std::optional<int> actor = m_serverRun ? m_seatKeys.Redeem(seatKey, now) : std::nullopt;
    PlayerInfo* seat = actor ? Find(*actor) : nullptr;
    // Covers a room that is not server-run, a key that Redeem does not accept and a seat that no
    // longer exists.
    if (!seat) {
        r.failure = JoinFailure::NotFound;
        return r;
    }
    r.actor = *actor;
    r.userId = seat->userId;
    // Nothing to erase means the seat was not held, so this entry takes over from a member still
    // counted as present. The others never saw it leave and therefore get no PlayerEntered below.
    r.replaced = m_held.erase(*actor) == 0;
    seat->name = std::move(player.name);
    seat->props = std::move(player.props);
    out.push_back({{r.actor}, JoinedRoom{Snapshot(), r.actor, m_seatKeys.Issue(r.actor)}, nullptr});
    for (const BufferedCall& call : m_buffer)
        out.push_back({{r.actor}, LeftRoom{}, call.frame});
    if (!r.replaced) {
        std::vector<int> others = Actors(r.actor);
        out.push_back({std::move(others), PlayerEntered{*seat}, nullptr});
    }
    return r;
}

std::vector<int> RoomCore::ExpireHeld(double now, Outbox& out) {
    // The expired seats are collected first because Leave erases from m_held, which would break
    // the loop over it. The others then get a second PlayerLeft, now with inactive false, after
    // the one from Hold.
    std::vector<int> gone;
    for (const auto& [actor, until] : m_held) {
        if (now >= until)
            gone.push_back(actor);
    }
    for (int actor : gone)
        Leave(actor, false, out);
    return gone;
}

// The earliest deadline, or nullopt when no seat is held. Calling ExpireHeld at exactly this time
// frees that seat, because it compares with >=.
std::optional<double> RoomCore::NextExpiry() const {
    std::optional<double> next;
    for (const auto& [actor, until] : m_held) {
        if (!next || until < *next)
            next = until;
    }
    return next;
}

std::optional<Refusal> RoomCore::SetRoomProps(int actor, const PropertyChanges& changes,
                                              Outbox& out) {
    if (!HasMember(actor))
        return Refusal{errc::kNotInRoom, "not in the room", false};
    if (actor != m_master) {
        return Refusal{errc::kNotMaster, "only the master client changes the room's properties",
                       false};
    }
    if (auto e = CheckChanges(m_limits, changes); !e.empty())
        return OverLimit(e);
    if (CountAfter(m_props, changes) > m_limits.maxProperties) {
        return OverLimit("too many room properties");
    }
    const std::size_t bytes = BytesAfter(m_props, m_propsBytes, changes);
    if (bytes > m_limits.maxRoomPropsBytes) {
        return OverLimit("room properties longer than " +
                         std::to_string(m_limits.maxRoomPropsBytes) + " bytes");
    }
    // Comes after the other checks, so a change refused for another reason costs no budget, and
    // nothing after it can fail, which keeps m_props and m_propsBytes in step.
    if (auto refusal = TakeRelay(actor, ChangeBytes(changes) + 32))
        return refusal;
    Apply(m_props, changes);
    m_propsBytes = bytes;
    out.push_back({Actors(), RoomPropsChanged{changes, actor}, nullptr});
    return std::nullopt;
}

std::optional<Refusal> RoomCore::SetFlags(int actor, const SetRoomFlags& flags, Outbox& out) {
    if (!HasMember(actor))
        return Refusal{errc::kNotInRoom, "not in the room", false};
    if (actor != m_master) {
        return Refusal{errc::kNotMaster, "only the master client changes the room's flags", false};
    }
    // A flag left unset keeps its value, but the message carries both current values.
    if (flags.visible)
        m_visible = *flags.visible;
    if (flags.open)
        m_open = *flags.open;
    out.push_back({Actors(), RoomFlagsChanged{m_visible, m_open}, nullptr});
    return std::nullopt;
}

// The type is fully qualified because this method hides the struct of the same name inside the
// class. Name and properties stand or fall together: if either is refused, neither changes.
std::optional<Refusal> RoomCore::SetPlayerProps(int actor,
                                                const ::fs::protocol::SetPlayerProps& change,
                                                Outbox& out) {
    PlayerInfo* p = Find(actor);
    if (!p)
        return Refusal{errc::kNotInRoom, "not in the room", false};
    if (change.name) {
        if (auto e = CheckName(m_limits, "player name", *change.name, true); !e.empty()) {
            return OverLimit(e);
        }
        if (NamesAnotherMember(*change.name, actor)) {
            return Refusal{errc::kNameRefused, "that name is another member's user id", false};
        }
    }
    if (auto e = CheckChanges(m_limits, change.props); !e.empty())
        return OverLimit(e);
    if (CountAfter(p->props, change.props) > m_limits.maxProperties) {
        return OverLimit("too many player properties");
    }
    if (BytesAfter(p->props, WireBytes(p->props), change.props) > m_limits.maxPlayerPropsBytes) {
        return OverLimit("player properties longer than " +
                         std::to_string(m_limits.maxPlayerPropsBytes) + " bytes");
    }
    const std::size_t relayed =
        ChangeBytes(change.props) + (change.name ? WireBytes(*change.name) : 0) + 32;
    if (auto refusal = TakeRelay(actor, relayed))
        return refusal;
    if (change.name)
        p->name = *change.name;
    Apply(p->props, change.props);
    out.push_back({Actors(), PlayerPropsChanged{actor, change.name, change.props}, nullptr});
    return std::nullopt;
}

std::optional<Refusal> RoomCore::Receivers(int actor, std::string_view method, Target target,
                                           int receiver, std::vector<int>& to) const {
    to.clear();
    if (!HasMember(actor))
        return Refusal{errc::kNotInRoom, "not in a room", false};
    if (auto e = CheckName(m_limits, "method name", method); !e.empty())
        return OverLimit(e);
    switch (target) {
        // These three leave the sender out; only AllViaServer sends the call back to it too.
        case Target::AllBuffered:
        case Target::All:
        case Target::Others:
            for (const PlayerInfo& p : m_players) {
                if (p.actor != actor)
                    to.push_back(p.actor);
            }
            break;
        case Target::AllViaServer:
            for (const PlayerInfo& p : m_players)
                to.push_back(p.actor);
            break;
        case Target::Actor:
            // A receiver that is not in the room gives an empty list and no refusal, so the call
            // is dropped without an error.
            if (HasMember(receiver))
                to.push_back(receiver);
            break;
    }
    return std::nullopt;
}

std::optional<Refusal> RoomCore::Send(int actor, const Call& call, Outbox& out) {
    std::vector<int> to;
    if (auto refusal = Receivers(actor, call.method, call.target, call.actor, to))
        return refusal;
    if (call.target == Target::AllBuffered) {
        Budget& budget = m_budgets.at(actor);
        const Refusal full{errc::kBufferFull, "your share of the room's call buffer is full",
                           false};
        // The counts are compared before encoding, so a full buffer costs no encoding work. The
        // member's share and the room's total are separate limits, and both must have space.
        if (budget.bufferedCalls >= BufferShareCalls(actor) ||
            m_buffer.size() >= m_limits.maxBufferedCalls)
            return full;
        // Encoded once and shared by the buffer, this delivery and later replays, so the size
        // charged is the real one.
        auto frame = std::make_shared<const std::string>(
            m_codec.Encode(ServerMessage{Rpc{actor, call.method, call.args}}));
        if (budget.bufferedBytes + frame->size() > BufferShareBytes(actor) ||
            m_bufferBytes + frame->size() > m_limits.maxBufferedBytes)
            return full;
        if (auto refusal = TakeRelay(actor, frame->size()))
            return refusal;
        budget.bufferedBytes += frame->size();
        ++budget.bufferedCalls;
        m_bufferBytes += frame->size();
        m_buffer.push_back({actor, frame});
        // The call is buffered even when nobody else is present, since later entrants get it from
        // Admit.
        if (!to.empty())
            out.push_back({std::move(to), LeftRoom{}, std::move(frame)});
        return std::nullopt;
    }
    std::size_t bytes = WireBytes(call.method) + 48;
    for (const Value& v : call.args)
        bytes += WireBytes(v) + 1;
    // Charged even when `to` is empty. The size is an estimate from the parts, as this path does
    // not encode the call.
    if (auto refusal = TakeRelay(actor, bytes))
        return refusal;
    if (!to.empty())
        out.push_back({std::move(to), Rpc{actor, call.method, call.args}, nullptr});
    return std::nullopt;
}

void RoomCore::ReleaseBuffer() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. The counts
    // per member must be reset along with it, or members would stay charged for calls no longer
    // kept.
    std::vector<BufferedCall>().swap(m_buffer);
    m_bufferBytes = 0;
    for (auto& [actor, budget] : m_budgets) {
        budget.bufferedBytes = 0;
        budget.bufferedCalls = 0;
    }
}

RoomListEntry RoomCore::ListEntry() const {
    RoomListEntry e;
    e.name = m_name;
    e.players = playerCount();
    e.maxPlayers = m_maxPlayers;
    e.open = m_open;
    e.hasPassword = !m_password.empty();
    std::size_t bytes = 2;
    for (const std::string& k : m_lobbyProps) {
        auto it = m_props.find(k);
        if (it == m_props.end() || e.props.count(k))
            continue;
        const std::size_t entry = EntryBytes(k, it->second);
        // Skips only the entry that does not fit, so a later, smaller one may still be listed.
        // With a limit of 100, entries of 60, 50 and 30 give 62, then 112 (skipped), then 92.
        if (bytes + entry > m_limits.maxListedBytes)
            continue;
        bytes += entry;
        e.props.emplace(k, it->second);
    }
    return e;
}

// Copies the current state, held members included. Buffered calls are not part of it, so Admit and
// Rejoin queue them after it.
RoomSnapshot RoomCore::Snapshot() const {
    RoomSnapshot s;
    s.name = m_name;
    s.maxPlayers = m_maxPlayers;
    s.visible = m_visible;
    s.open = m_open;
    s.hasPassword = !m_password.empty();
    s.props = m_props;
    s.lobbyProps = m_lobbyProps;
    s.master = m_master;
    s.players = m_players;
    return s;
}

}  // namespace fs::protocol
