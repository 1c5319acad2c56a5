/*
 * Runs the room service as plain objects in memory: a transport calls straight into the service,
 * and answers go back as encoded frames pushed into the client's inbox. Receive checks size and
 * rate, decodes the frame and passes it to Handle, which changes connection or room state; room
 * operations fill an Outbox that Deliver spreads over the members. Connections and rooms refer to
 * each other by name and id, so entering and leaving must update both sides together. Nothing here
 * locks, so all calls belong on one thread.
 */
#include "platform/inproc/InProcessService.h"

#include <chrono>
#include <type_traits>
#include <utility>

#include "protocol/LobbyFilter.h"
#include "protocol/RateLimiter.h"
#include "protocol/RoomCore.h"
#include "protocol/RoomListing.h"

namespace fs {

namespace p = protocol;

namespace {

constexpr int kCloseNormal = 1000;
constexpr int kCloseGoingAway = 1001;
constexpr int kClosePolicy = 1008;
constexpr int kCloseTooBig = 1009;

}  // namespace

// The service's side of one client. The fields room and actor are set together on entering a room
// and cleared together in LeaveRoom, so actor means something only while room is not empty.
struct InProcessService::Connection {
    explicit Connection(p::RateLimiter limiter) : rate(limiter) {}
    int id = 0;
    // Borrowed from the client, so it has to stay alive until this connection is erased.
    TransportInbox* inbox = nullptr;
    // Handed in at Open and returned unchanged with each push, so all events of one connection
    // carry the same mark.
    std::uint64_t generation = 0;
    p::RateLimiter rate;
    bool greeted = false;
    // Decides only whether LeaveLobby gets an answer. Listing rooms does not look at it, and
    // entering a room clears it.
    bool inLobby = false;
    std::string userId;
    std::string room;  // the room it is in, or ""
    int actor = 0;
};

// Joins the room rules to the routing: the core speaks of actors only, and members turns an actor
// into the connection that receives its frames.
struct InProcessService::Room {
    std::unique_ptr<p::RoomCore> core;
    std::string owner;  // who created it, for the fair shares of room lists: its connection
    std::map<int, int> members;  // actor -> connection
};

// The client's end of a connection. An m_id of 0 means not open, which no real connection can
// collide with because the service counts ids from 1.
class InProcessTransport final : public ClientTransport {
  public:
    InProcessTransport(std::shared_ptr<InProcessService> service, TransportInbox& inbox,
                       std::uint64_t generation)
        : m_service(std::move(service)), m_inbox(inbox), m_generation(generation) {}
    ~InProcessTransport() override { Close(); }

    void Open(const std::string& /*url*/, const std::string& /*caFile*/) override {
        // The id is stored before Opened is pushed, so a client that reacts to the event can
        // already send.
        m_id = m_service->Open(m_inbox, m_generation);
        m_inbox.Push(m_generation, {TransportEvent::Kind::Opened, {}, 0});
    }
    // The frame is handled before this returns, so its answers are then already in the inboxes. If
    // the service has dropped the connection, m_id is still set here, and Receive ignores the
    // frame because its lookup finds nothing.
    void Send(std::string frame) override {
        if (m_id != 0)
            m_service->Receive(m_id, frame);
    }
    void Close() override {
        // The exchange zeroes m_id before the service is called, so a second Close, such as the
        // one from the destructor, does nothing.
        if (m_id != 0)
            m_service->Close(std::exchange(m_id, 0));
    }

  private:
    std::shared_ptr<InProcessService> m_service;
    TransportInbox& m_inbox;
    std::uint64_t m_generation;
    int m_id = 0;
};

std::shared_ptr<InProcessService> InProcessService::Create(Config config) {
    // The constructor is private, so make_shared could not reach it. The shared_ptr is needed for
    // weak_from_this in MakeClient.
    return std::shared_ptr<InProcessService>(new InProcessService(std::move(config)));
}

InProcessService::InProcessService(Config config)
    : m_config(std::move(config)), m_codec(p::MakeJsonCodec()) {}

std::unique_ptr<ProtocolClient> InProcessService::MakeClient() {
    // The factory holds a weak reference, so a client without a transport does not keep the
    // service alive; an open transport does, through its shared pointer.
    std::weak_ptr<InProcessService> weak = weak_from_this();
    return std::make_unique<ProtocolClient>(
        [weak](TransportInbox& inbox,
               std::uint64_t generation) -> std::unique_ptr<ClientTransport> {
            return std::make_unique<InProcessTransport>(weak.lock(), inbox, generation);
        });
}

// The rate limiters and the room cores read the same time source, so a configured clock moves both
// together.
double InProcessService::Now() const {
    if (m_config.clock)
        return m_config.clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int InProcessService::Open(TransportInbox& inbox, std::uint64_t generation) {
    auto c = std::make_unique<Connection>(
        p::RateLimiter(m_config.limits.messagesPerSecond, m_config.limits.messageBurst));
    // Ids count up and are not reused, so an old id kept by a transport cannot reach a newer
    // connection.
    c->id = m_nextConnection++;
    c->inbox = &inbox;
    c->generation = generation;
    int id = c->id;
    m_connections.emplace(id, std::move(c));
    return id;
}

void InProcessService::SendTo(Connection& c, const p::ServerMessage& message) {
    c.inbox->Push(c.generation, {TransportEvent::Kind::Frame, m_codec->Encode(message), 0});
}

// The order matters: LeaveRoom needs the connection intact, Closed goes out as its last event, and
// the erase destroys the object behind c. A reference to the connection held by a caller dangles
// afterwards, so callers must stop using it.
void InProcessService::CloseWith(int connection, int closeCode, const std::string& reason) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    LeaveRoom(c, false, false);
    c.inbox->Push(c.generation, {TransportEvent::Kind::Closed, reason, closeCode});
    m_connections.erase(it);
}

// Ends the connection over a broken rule. The Error frame goes first, so the client can read the
// explanation before the Closed event. Ordinary failures, such as a taken room name, are answered
// with SendTo instead and leave the connection open.
void InProcessService::Refuse(int connection, const std::string& code, const std::string& message) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    SendTo(*it->second, p::Error{code, message, true});
    CloseWith(connection, kClosePolicy, code);
}

// The client hangs up by itself: the other members of its room learn of it, but no Closed event is
// pushed to its own inbox.
void InProcessService::Close(int connection) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    LeaveRoom(*it->second, false, false);
    m_connections.erase(it);
}

void InProcessService::Shutdown() {
    // The ids are copied first because CloseWith erases from m_connections, which would invalidate
    // the iterator of a loop running over the map.
    std::vector<int> ids;
    for (const auto& [id, c] : m_connections)
        ids.push_back(id);
    for (int id : ids) {
        auto it = m_connections.find(id);
        if (it == m_connections.end())
            continue;
        SendTo(*it->second, p::Error{p::errc::kShutdown, "the server is shutting down", true});
        CloseWith(id, kCloseGoingAway, p::errc::kShutdown);
    }
}

// Sends the deliveries in their order. One with a ready frame goes out as it is; otherwise the
// message is encoded once and the text reused for all its recipients. Actors without a member
// entry or a live connection are skipped, and the outbox is left empty.
void InProcessService::Deliver(Room& room, p::Outbox& out) {
    for (p::Delivery& d : out) {
        std::string frame = d.frame ? *d.frame : m_codec->Encode(d.message);
        for (int actor : d.to) {
            auto m = room.members.find(actor);
            if (m == room.members.end())
                continue;
            auto c = m_connections.find(m->second);
            if (c == m_connections.end())
                continue;
            c->second->inbox->Push(c->second->generation, {TransportEvent::Kind::Frame, frame, 0});
        }
    }
    out.clear();
}

// Does nothing outside a room, so the closing paths can call it without asking. The actor is taken
// out of members before Deliver runs, so the frames caused by the leave reach only those who stay.
// Only an explicit LeaveRoom message sets tellLeaver.
void InProcessService::LeaveRoom(Connection& c, bool inactive, bool tellLeaver) {
    if (c.room.empty())
        return;
    // Looked up before the next line clears the name that serves as the key.
    auto it = m_rooms.find(c.room);
    c.room.clear();
    int actor = std::exchange(c.actor, 0);
    if (tellLeaver)
        SendTo(c, p::LeftRoom{});
    if (it == m_rooms.end())
        return;
    Room& room = *it->second;
    room.members.erase(actor);
    p::Outbox out;
    room.core->Leave(actor, inactive, out);
    Deliver(room, out);
    // The core decides when the room is over, not the size of members. This comes last because the
    // erase destroys the object that room refers to.
    if (room.core->empty())
        m_rooms.erase(it);
}

// The cheap checks run before decoding, and each failed check ends the connection, so c must not
// be touched after one.
void InProcessService::Receive(int connection, const std::string& frame) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    const p::Limits& limits = m_config.limits;
    // A frame of exactly maxMessageBytes still passes. A larger one is closed without an Error
    // frame, and without being counted by the rate limiter.
    if (frame.size() > limits.maxMessageBytes) {
        CloseWith(connection, kCloseTooBig, "message too big");
        return;
    }
    if (!c.rate.Take(Now())) {
        Refuse(connection, p::errc::kRateLimited, "too many messages");
        return;
    }
    p::Decoded<p::ClientMessage> decoded = m_codec->DecodeClient(frame);
    if (!decoded.ok()) {
        Refuse(connection, p::errc::kMalformed, decoded.error);
        return;
    }
    Handle(c, *decoded.message);
}

// std::visit builds the lambda once for each message type and if constexpr keeps the matching
// branch. The static_assert in the last branch makes a message type without a branch of its own
// fail to compile.
void InProcessService::Handle(Connection& c, p::ClientMessage& message) {
    const p::Limits& limits = m_config.limits;
    const int id = c.id;
    if (!c.greeted && !std::holds_alternative<p::Hello>(message)) {
        Refuse(id, p::errc::kHelloRequired, "the first message must be hello");
        return;
    }
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, p::Hello>) {
                if (c.greeted)
                    return Refuse(id, p::errc::kMalformed, "hello sent twice");
                if (m.protocol != p::kProtocolVersion) {
                    return Refuse(
                        id, p::errc::kProtocolMismatch,
                        "the server speaks protocol " + std::to_string(p::kProtocolVersion));
                }
                if (m.appId != m_config.appId || m.appVersion != m_config.appVersion) {
                    return Refuse(
                        id, p::errc::kAppMismatch,
                        "this server serves " + m_config.appId + " " + m_config.appVersion);
                }
                // Set only after the protocol and app checks have passed, so a refused hello opens
                // nothing. The user id is made here and not taken from the client.
                c.greeted = true;
                c.userId = p::NewUserId();
                SendTo(c, p::Welcome{c.userId, p::kProtocolVersion});
            } else if constexpr (std::is_same_v<T, p::JoinLobby>) {
                if (auto e = p::CheckName(limits, "lobby name", m.lobby, true); !e.empty()) {
                    return Refuse(id, p::errc::kOverLimit, e);
                }
                c.inLobby = true;
                SendTo(c, p::JoinedLobby{m.lobby});
            } else if constexpr (std::is_same_v<T, p::LeaveLobby>) {
                // Leaving a lobby without being in one is ignored silently, while leaving a room
                // without being in one is answered with an error.
                if (!c.inLobby)
                    return;
                c.inLobby = false;
                SendTo(c, p::LeftLobby{});
            } else if constexpr (std::is_same_v<T, p::ListRooms>) {
                if (auto e = p::CheckName(limits, "lobby name", m.lobby, true); !e.empty()) {
                    return Refuse(id, p::errc::kOverLimit, e);
                }
                // A bad filter or search text is answered with RoomListRefused and the client
                // stays connected, while a bad lobby name above ends the connection.
                auto parsed = p::LobbyFilter::Parse(m.filter, limits.maxFilterBytes);
                if (!parsed.ok())
                    return SendTo(c, p::RoomListRefused{parsed.error});
                if (auto e = p::CheckName(limits, "search", m.search, true); !e.empty())
                    return SendTo(c, p::RoomListRefused{e});
                p::RoomList list{m.lobby, {}};
                // The size of the reply with its lobby name but no rooms, which counts against
                // maxListBytes before the first entry.
                const std::size_t base = m_codec->Encode(list).size();
                std::vector<p::RoomListEntry> entries;
                std::vector<std::string> owners;
                // The cheap tests on lobby, visibility and name come first, so a list entry is
                // built only for rooms that pass them. The vectors entries and owners grow in step
                // and share one index.
                for (const auto& [name, room] : m_rooms) {
                    if (room->core->lobby() != m.lobby || !room->core->visible() ||
                        !p::NameHolds(name, m.search))
                        continue;
                    p::RoomListEntry entry = room->core->ListEntry();
                    if (parsed.filter->Matches(entry.props)) {
                        entries.push_back(std::move(entry));
                        owners.push_back(room->owner);
                    }
                }
                // Candidates point into entries, so they are collected only once that vector has
                // stopped growing; a later push_back could move its elements.
                std::vector<p::ListCandidate> candidates;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    // The cost of one entry is a list holding just it, less an empty list, plus 1
                    // for the separating comma. If these encode to 160 and 40 bytes, the entry
                    // counts as 121.
                    const std::size_t bytes =
                        m_codec->Encode(p::RoomList{{}, {entries[i]}}).size() -
                        m_codec->Encode(p::RoomList{}).size() + 1;
                    candidates.push_back({&entries[i], owners[i], bytes});
                }
                const p::ListPage page =
                    p::ChooseRoomList(candidates, static_cast<std::size_t>(m.offset),
                                      limits.maxListedRooms, base, limits.maxListBytes);
                for (std::size_t i : page.rooms)
                    list.rooms.push_back(entries[i]);
                list.more = page.more;
                SendTo(c, list);
            } else if constexpr (std::is_same_v<T, p::CreateRoom>) {
                if (auto e = p::RoomCore::CheckCreate(limits, m); !e.empty()) {
                    return Refuse(id, p::errc::kOverLimit, e);
                }
                p::JoinFailed failed{true, p::JoinFailure::NameTaken, ""};
                // The order picks the reason: a client already in a room hears that first, and a
                // name in use is reported as taken even when the server is full. With maxRooms at
                // 2, a third room is refused.
                if (!c.room.empty()) {
                    failed.reason = p::JoinFailure::AlreadyInRoom;
                } else if (m_rooms.count(m.room)) {
                    failed.reason = p::JoinFailure::NameTaken;
                } else if (m_rooms.size() >= limits.maxRooms) {
                    failed.reason = p::JoinFailure::ServerFull;
                } else {
                    m.options.serverRun = false;  // this service offers no server-run rooms
                    auto room = std::make_unique<Room>();
                    room->core = std::make_unique<p::RoomCore>(
                        m.room, m.lobby, std::move(m.options), limits, *m_codec);
                    // The core gets a lambda with a bare this, which holds because the room is
                    // owned by this service's own map.
                    room->core->SetClock([this] { return Now(); });
                    room->owner = std::to_string(id);
                    Room& r = *room;
                    m_rooms.emplace(m.room, std::move(room));
                    p::Outbox out;
                    const int actor = r.core->EnterCreator(c.userId, std::move(m.player), out);
                    // Registered before Deliver, which would otherwise find no member for the
                    // creator and drop the frames meant for it.
                    r.members[actor] = id;
                    c.room = m.room;
                    c.actor = actor;
                    c.inLobby = false;
                    Deliver(r, out);
                    return;
                }
                SendTo(c, failed);
            } else if constexpr (std::is_same_v<T, p::JoinRoom>) {
                if (auto e = p::RoomCore::CheckJoin(limits, m); !e.empty()) {
                    return Refuse(id, p::errc::kOverLimit, e);
                }
                p::JoinFailed failed{false, p::JoinFailure::NotFound, ""};
                // The reason starts as NotFound, which also answers a request with a seat key,
                // even if a room of that name exists.
                auto it = m_rooms.find(m.room);
                if (!c.room.empty()) {
                    failed.reason = p::JoinFailure::AlreadyInRoom;
                } else if (it != m_rooms.end() && m.seatKey.empty()) {
                    // (a seat key opens no seat here: no room of this service holds seats)
                    Room& r = *it->second;
                    p::Outbox out;
                    auto joined = r.core->Join(c.userId, std::move(m.player), m.password, out);
                    // The connection and members change only on success. After a failure the
                    // outbox is dropped and the client hears the core's reason.
                    if (!joined.failure) {
                        r.members[joined.actor] = id;
                        c.room = m.room;
                        c.actor = joined.actor;
                        c.inLobby = false;
                        Deliver(r, out);
                        return;
                    }
                    failed.reason = *joined.failure;
                }
                SendTo(c, failed);
            } else if constexpr (std::is_same_v<T, p::LeaveRoom>) {
                if (c.room.empty()) {
                    return SendTo(c, p::Error{p::errc::kNotInRoom, "not in a room", false});
                }
                LeaveRoom(c, m.inactive, true);
            } else {
                // The operations inside a room.
                if (c.room.empty()) {
                    return SendTo(c, p::Error{p::errc::kNotInRoom, "not in a room", false});
                }
                // Relies on a non-empty c.room naming a room in the map; at() would throw
                // otherwise.
                Room& r = *m_rooms.at(c.room);
                p::Outbox out;
                std::optional<p::Refusal> refusal;
                if constexpr (std::is_same_v<T, p::SetRoomProps>) {
                    refusal = r.core->SetRoomProps(c.actor, m.props, out);
                } else if constexpr (std::is_same_v<T, p::SetRoomFlags>) {
                    refusal = r.core->SetFlags(c.actor, m, out);
                } else if constexpr (std::is_same_v<T, p::SetPlayerProps>) {
                    refusal = r.core->SetPlayerProps(c.actor, m, out);
                } else {
                    static_assert(std::is_same_v<T, p::Call>);
                    refusal = r.core->Send(c.actor, m, out);
                }
                // What the core produced goes out before a refusal is handled. A fatal refusal
                // closes the connection, which may erase the room, so r must not be used after it.
                Deliver(r, out);
                if (refusal && refusal->fatal)
                    return Refuse(id, refusal->code, refusal->message);
                if (refusal)
                    SendTo(c, p::Error{refusal->code, refusal->message, false});
            }
        },
        message);
}

}  // namespace fs
