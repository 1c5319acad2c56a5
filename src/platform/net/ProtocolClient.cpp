/*
 * Drives one connection to a room service as a state machine. Requests check m_state and send a
 * message; answers arrive through the transport's inbox, and Poll passes them to Handle and
 * HandleMessage, which update the room mirror before calling the listener. A connection goes from
 * Connecting through Handshaking to OnMaster, and a create or join leads through Joining to
 * InRoom. m_generation rises whenever a connection starts, is replaced or ends, so events of an
 * earlier one are dropped. Follow repeats a redirected create or join, kept in m_entering, on
 * another server.
 */
#include "platform/net/ProtocolClient.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace fs {

namespace {

namespace p = protocol;

// WebSocket close codes that Handle turns into a disconnect cause; without a fatal error, other
// codes count as a lost connection.
constexpr int kCloseGoingAway = 1001;
constexpr int kClosePolicy = 1008;
constexpr int kCloseTooBig = 1009;
// Redirects followed for one create or join before it fails: a cluster sends a client to the
// node of the room, and a second hop only when the room moved meanwhile.
constexpr int kMaxRedirects = 3;

// A change with a value sets the key, one without removes it. {a:1, b:2} with a removed and c set
// to 3 becomes {b:2, c:3}; removing an absent key does nothing.
void ApplyChanges(NetProperties& props, const NetPropertyChanges& changes) {
    for (const auto& [k, v] : changes) {
        if (v) {
            props[k] = *v;
        } else {
            props.erase(k);
        }
    }
}

NetPlayer ToPlayer(const p::PlayerInfo& info) {
    NetPlayer out;
    out.actor = info.actor;
    out.userId = info.userId;
    out.name = info.name;
    out.props = info.props;
    return out;
}

}  // namespace

// The pointer leads into `players` and is good only until that list changes.
const NetPlayer* NetRoom::Player(int actor) const {
    for (const NetPlayer& p : players) {
        if (p.actor == actor)
            return &p;
    }
    return nullptr;
}

ProtocolClient::ProtocolClient(TransportFactory factory)
    : m_factory(std::move(factory)), m_codec(p::MakeJsonCodec()) {}

// The transport was handed m_inbox, so it is closed and destroyed while the inbox still exists.
// The listener hears nothing of this.
ProtocolClient::~ProtocolClient() {
    if (m_transport)
        m_transport->Close();
    m_transport.reset();
}

// Without a transport the message is dropped silently.
void ProtocolClient::Send(const p::ClientMessage& message) {
    if (m_transport)
        m_transport->Send(m_codec->Encode(message));
}

void ProtocolClient::SendRaw(std::string frame) {
    if (m_transport)
        m_transport->Send(std::move(frame));
}

void ProtocolClient::Poll() {
    // Callbacks caused by requests made before this Poll come first, then what has arrived.
    std::deque<std::function<void()>> later;
    // Swapped out first, so a callback that makes another request queues its task for the next
    // Poll instead of growing the queue being walked.
    later.swap(m_later);
    std::vector<TransportInbox::Entry> entries = m_inbox.Take();
    for (auto& task : later)
        task();
    for (auto& entry : entries) {
        // Checked for each entry, because a task or an earlier entry of the same batch may have
        // ended or replaced the connection; what is left of the old one is then skipped.
        if (entry.generation != m_generation || !m_transport)
            continue;
        Handle(entry.event);
    }
}

void ProtocolClient::Connect(const MultiplayerSettings& settings) {
    if (m_state != State::Disconnected)
        return;
    m_settings = settings;
    m_url = settings.serverUrl;
    m_fatalCode.clear();
    m_state = State::Connecting;
    // Raised before the transport is made, since the transport tags its events with this number.
    ++m_generation;
    m_transport = m_factory(m_inbox, m_generation);
    m_transport->Open(settings.serverUrl, settings.caFile);
}

// Ends a create or join on the client's side. State and request are cleared before the callback,
// so the listener can start another request from inside it. m_creating is read and cleared in one
// step, as it picks which callback runs.
void ProtocolClient::EnterFailed(JoinFailure reason, const std::string& message) {
    m_state = State::OnMaster;
    const bool create = std::exchange(m_creating, false);
    m_entering.reset();
    if (!m_listener)
        return;
    if (create) {
        m_listener->OnCreateRoomFailed(reason, message);
    } else {
        m_listener->OnJoinRoomFailed(reason, message);
    }
}

// All checks come before the old connection is touched: a refused redirect fails only the request,
// and the client stays on its present server in OnMaster.
void ProtocolClient::Follow(const p::Redirect& redirect) {
    const bool fromTls = m_url.rfind("wss://", 0) == 0;
    const bool toTls = redirect.url.rfind("wss://", 0) == 0;
    const std::string* asked = nullptr;
    if (m_entering) {
        // Both request types name their room in `room`; another message type gives null and so
        // fails the match below.
        asked = std::visit(
            [](const auto& r) -> const std::string* {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, p::CreateRoom> || std::is_same_v<R, p::JoinRoom>) {
                    return &r.room;
                } else {
                    return nullptr;
                }
            },
            *m_entering);
    }
    // The redirect must name the same room and the same kind of request as the one under way.
    if (!asked || *asked != redirect.room || redirect.create != m_creating) {
        return EnterFailed(JoinFailure::NotFound, "a redirect for another request");
    }
    if (!toTls && redirect.url.rfind("ws://", 0) != 0) {
        return EnterFailed(JoinFailure::NotFound, "a redirect to " + redirect.url +
                                                      ", which is not a ws:// or wss:// address");
    }
    if (fromTls && !toTls) {
        // What the client sends would go in the clear where it went over TLS so far.
        return EnterFailed(JoinFailure::NotFound,
                           "a redirect from wss:// to ws:// (" + redirect.url + ") refused");
    }
    // Counted per request: redirects 1 to 3 are followed, the fourth raises the count to 4 and
    // fails.
    if (++m_redirects > kMaxRedirects) {
        return EnterFailed(JoinFailure::NotFound, "too many redirects");
    }
    // The old connection ends without a word; the new one greets and asks again.
    if (m_transport)
        m_transport->Close();
    // From here on, events still queued from the old connection, its close included, no longer
    // match and cannot end the new one.
    ++m_generation;
    m_url = redirect.url;
    m_following = true;
    m_fatalCode.clear();
    // Handshaking rather than Connecting, so IsConnected stays true while the client changes
    // servers.
    m_state = State::Handshaking;
    m_transport = m_factory(m_inbox, m_generation);
    m_transport->Open(m_url, m_settings.caFile);
}

void ProtocolClient::Disconnect() {
    if (m_state == State::Disconnected)
        return;
    EndConnection(DisconnectCause::ClientRequest, "disconnected by the client");
}

// The single way to Disconnected, apart from destruction. It resets the room, lobby, request and
// identity, but keeps the local player's name and properties for the next connection.
void ProtocolClient::EndConnection(DisconnectCause cause, const std::string& detail) {
    if (m_transport)
        m_transport->Close();
    m_transport.reset();
    // Makes Poll skip whatever else this connection has queued, so its end is reported once.
    ++m_generation;
    m_state = State::Disconnected;
    m_creating = false;
    m_inLobby = false;
    m_entering.reset();
    m_following = false;
    m_quietLobby = false;
    m_room.reset();
    m_userId.clear();
    m_offersServerRun = false;
    m_local.actor = 0;
    m_local.userId.clear();
    m_local.isMaster = false;
    if (cause == DisconnectCause::ClientRequest) {
        // Asked for by the game: reported at the next Poll, like every other request.
        Later([this, cause, detail] {
            if (m_listener)
                m_listener->OnDisconnected(cause, detail);
        });
    } else if (m_listener) {
        // Called last, with the state already Disconnected, so the listener may call Connect from
        // here.
        m_listener->OnDisconnected(cause, detail);
    }
}

void ProtocolClient::Handle(const TransportEvent& event) {
    switch (event.kind) {
        case TransportEvent::Kind::Opened:
            m_state = State::Handshaking;
            Send(p::Hello{m_settings.appId, m_settings.appVersion, p::kProtocolVersion});
            return;
        case TransportEvent::Kind::Failed:
            EndConnection(DisconnectCause::ConnectFailed, event.data);
            return;
        case TransportEvent::Kind::Closed: {
            DisconnectCause cause = DisconnectCause::ConnectionLost;
            std::string detail = event.data;
            // Order matters. A shutdown wins over other causes, then a fatal error's code, and
            // only then the close code. A close with 1009 and no fatal error is Refused with the
            // too-large code; 1008 is Refused with the transport's own text.
            if (m_fatalCode == p::errc::kShutdown || event.closeCode == kCloseGoingAway) {
                cause = DisconnectCause::ServerShutdown;
                detail = p::errc::kShutdown;
            } else if (!m_fatalCode.empty()) {
                cause = DisconnectCause::Refused;
                detail = m_fatalCode;
            } else if (event.closeCode == kCloseTooBig) {
                cause = DisconnectCause::Refused;
                detail = p::errc::kTooLarge;
            } else if (event.closeCode == kClosePolicy) {
                cause = DisconnectCause::Refused;
            }
            EndConnection(cause, detail);
            return;
        }
        case TransportEvent::Kind::Frame: {
            if (m_frameObserver)
                m_frameObserver(event.data);
            p::Decoded<p::ServerMessage> decoded = m_codec->DecodeServer(event.data);
            // A frame that cannot be decoded ends the connection, as the mirror could no longer be
            // relied on to match the room.
            if (!decoded.ok()) {
                EndConnection(DisconnectCause::ConnectionLost,
                              "malformed message from the service: " + decoded.error);
                return;
            }
            HandleMessage(*decoded.message);
            return;
        }
    }
}

// The pointer leads into the player list, so inserting or erasing a player invalidates it.
NetPlayer* ProtocolClient::FindPlayer(int actor) {
    if (!m_room)
        return nullptr;
    for (NetPlayer& p : m_room->players) {
        if (p.actor == actor)
            return &p;
    }
    return nullptr;
}

// Derives isLocal and isMaster from m_local.actor and the room's master, so it has to run after
// either of them or the player list changes.
void ProtocolClient::RefreshFlags() {
    if (!m_room)
        return;
    for (NetPlayer& p : m_room->players) {
        p.isLocal = p.actor == m_local.actor;
        p.isMaster = p.actor == m_room->master;
        // The list entry replaces m_local whole, name and properties included.
        if (p.isLocal)
            m_local = p;
    }
}

void ProtocolClient::HandleMessage(p::ServerMessage& message) {
    MultiplayerListener* l = m_listener;
    // Room updates that still arrive after LeaveRoom find the state Leaving and are ignored.
    const bool inRoom = m_state == State::InRoom && m_room;
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, p::Welcome>) {
                m_userId = m.userId;
                m_local.userId = m.userId;
                m_offersServerRun = m.serverRun;
                // Only the welcome after a redirect takes this branch; the listener gets no second
                // OnConnectedToMaster.
                if (std::exchange(m_following, false) && m_entering) {
                    // At the node of a redirect: back in the lobby, then the same request.
                    if (m_inLobby) {
                        // Set before the answer comes, so that the JoinedLobby for this repeat is
                        // swallowed. The lobby goes first, ahead of the create or join.
                        m_quietLobby = true;
                        Send(p::JoinLobby{m_lobby});
                    }
                    m_state = State::Joining;
                    // Name and properties may have changed since the request was first sent; the
                    // rest of it, a seat key included, is repeated unchanged.
                    if (auto* create = std::get_if<p::CreateRoom>(&*m_entering))
                        create->player = p::PlayerSpec{m_local.name, m_local.props};
                    if (auto* join = std::get_if<p::JoinRoom>(&*m_entering))
                        join->player = p::PlayerSpec{m_local.name, m_local.props};
                    Send(*m_entering);
                    return;
                }
                m_state = State::OnMaster;
                if (l)
                    l->OnConnectedToMaster();
            } else if constexpr (std::is_same_v<T, p::Error>) {
                // A fatal error is only remembered here. The listener learns of it when the close
                // arrives and Handle turns the code into the cause.
                if (m.fatal) {
                    m_fatalCode = m.code;
                } else if (l) {
                    l->OnServiceError(m.code, m.message);
                }
            } else if constexpr (std::is_same_v<T, p::JoinedLobby>) {
                m_inLobby = true;
                if (std::exchange(m_quietLobby, false))
                    return;
                if (l)
                    l->OnJoinedLobby();
            } else if constexpr (std::is_same_v<T, p::LeftLobby>) {
                m_inLobby = false;
                if (l)
                    l->OnLeftLobby();
            } else if constexpr (std::is_same_v<T, p::RoomList>) {
                m_listHasMore = m.more;
                if (l)
                    l->OnRoomListUpdate(m.rooms);
            } else if constexpr (std::is_same_v<T, p::RoomListRefused>) {
                if (l)
                    l->OnRoomListRefused(m.reason);
            } else if constexpr (std::is_same_v<T, p::JoinedRoom>) {
                // Taken only as the answer to a pending request; in any other state it is ignored.
                if (m_state != State::Joining)
                    return;
                NetRoom room;
                room.name = m.room.name;
                room.maxPlayers = m.room.maxPlayers;
                room.visible = m.room.visible;
                room.open = m.room.open;
                room.hasPassword = m.room.hasPassword;
                room.props = std::move(m.room.props);
                room.lobbyProps = std::move(m.room.lobbyProps);
                room.master = m.room.master;
                room.seatKey = std::move(m.seatKey);
                for (const p::PlayerInfo& info : m.room.players)
                    room.players.push_back(ToPlayer(info));
                m_room = std::move(room);
                m_held.clear();
                // Needed before RefreshFlags, which finds the local player by this number.
                m_local.actor = m.actor;
                RefreshFlags();
                m_state = State::InRoom;
                m_inLobby = false;  // entering a room leaves the lobby
                m_entering.reset();
                // Creating a room also joins it: the creator gets OnCreatedRoom first and then
                // OnJoinedRoom, both with the room already in place.
                bool created = std::exchange(m_creating, false);
                if (l && created)
                    l->OnCreatedRoom();
                if (l)
                    l->OnJoinedRoom();
            } else if constexpr (std::is_same_v<T, p::JoinFailed>) {
                if (m_state != State::Joining)
                    return;
                m_state = State::OnMaster;
                m_creating = false;
                m_entering.reset();
                if (!l)
                    return;
                if (m.create) {
                    l->OnCreateRoomFailed(m.reason, m.message);
                } else {
                    l->OnJoinRoomFailed(m.reason, m.message);
                }
            } else if constexpr (std::is_same_v<T, p::LeftRoom>) {
                // The mirror went away in LeaveRoom; this answer makes the client ready for the
                // next create or join, so the listener also gets OnConnectedToMaster.
                if (m_state != State::Leaving)
                    return;
                m_state = State::OnMaster;
                if (l)
                    l->OnLeftRoom();
                if (l)
                    l->OnConnectedToMaster();
            } else if constexpr (std::is_same_v<T, p::PlayerEntered>) {
                if (!inRoom)
                    return;
                auto& players = m_room->players;
                NetPlayer player = ToPlayer(m.player);
                m_held.erase(player.actor);  // a held seat taken back
                // Inserts before the first higher actor number, which keeps an ascending list
                // ascending: 4 entering 1, 3, 5 goes before 5.
                auto at = std::find_if(players.begin(), players.end(),
                                       [&](const NetPlayer& x) { return x.actor > player.actor; });
                players.insert(at, player);
                RefreshFlags();
                // Looked up again so the listener sees the entry with its flags set, not the local
                // copy made before RefreshFlags.
                if (l)
                    l->OnPlayerEnteredRoom(*FindPlayer(player.actor));
            } else if constexpr (std::is_same_v<T, p::PlayerLeft>) {
                if (!inRoom)
                    return;
                auto& players = m_room->players;
                auto it = std::find_if(players.begin(), players.end(),
                                       [&](const NetPlayer& x) { return x.actor == m.actor; });
                if (it == players.end()) {
                    // A server-run room's seat held since its connection dropped is given up.
                    auto held = m_held.find(m.actor);
                    // Reported only if the seat was held and is now given up for good; an unknown
                    // actor or a repeated inactive notice is ignored.
                    if (held == m_held.end() || m.inactive)
                        return;
                    NetPlayer gone = held->second;
                    m_held.erase(held);
                    if (l)
                        l->OnPlayerLeftRoom(gone, false);
                    return;
                }
                // Copied before the erase, because the callback and the held list still need the
                // player.
                NetPlayer gone = *it;
                players.erase(it);
                // The player leaves the list but is remembered, so that a later final departure
                // can still be reported with name and properties. PlayerEntered for the same actor
                // removes the entry.
                if (m_room->serverRun() && m.inactive)
                    m_held[gone.actor] = gone;
                if (l)
                    l->OnPlayerLeftRoom(gone, m.inactive);
            } else if constexpr (std::is_same_v<T, p::MasterSwitched>) {
                if (!inRoom)
                    return;
                // The master is stored even if that actor is not in the list; the listener is told
                // only when it is.
                m_room->master = m.actor;
                RefreshFlags();
                const NetPlayer* master = FindPlayer(m.actor);
                if (l && master)
                    l->OnMasterClientSwitched(*master);
            } else if constexpr (std::is_same_v<T, p::RoomPropsChanged>) {
                if (!inRoom)
                    return;
                ApplyChanges(m_room->props, m.props);
                if (l)
                    l->OnRoomPropertiesUpdate(m.props);
            } else if constexpr (std::is_same_v<T, p::RoomFlagsChanged>) {
                if (!inRoom)
                    return;
                m_room->visible = m.visible;
                m_room->open = m.open;
                if (l)
                    l->OnRoomFlagsUpdate(m.visible, m.open);
            } else if constexpr (std::is_same_v<T, p::PlayerPropsChanged>) {
                if (!inRoom)
                    return;
                // Changes for an actor not in the list are dropped without a callback.
                NetPlayer* player = FindPlayer(m.actor);
                if (!player)
                    return;
                if (m.name)
                    player->name = *m.name;
                ApplyChanges(player->props, m.props);
                RefreshFlags();
                if (l)
                    l->OnPlayerPropertiesUpdate(*FindPlayer(m.actor), m.props);
            } else if constexpr (std::is_same_v<T, p::Rpc>) {
                if (!inRoom)
                    return;
                if (l)
                    l->OnRemoteCall(RemoteCall{m.sender, std::move(m.method), std::move(m.args)});
            } else {
                // Redirect is the one type left. A message type added to the protocol without a
                // branch above stops the build here.
                static_assert(std::is_same_v<T, p::Redirect>);
                if (m_state == State::Joining)
                    Follow(m);
            }
        },
        message);
}

// Only sends the request: InLobby turns true when JoinedLobby arrives. The name is kept so that
// the lobby can be joined again after a redirect.
void ProtocolClient::JoinLobby(const std::string& lobby) {
    if (m_state != State::OnMaster)
        return;
    m_lobby = lobby;
    Send(p::JoinLobby{lobby});
}

void ProtocolClient::LeaveLobby() {
    if (!IsConnected())
        return;
    Send(p::LeaveLobby{});
}

void ProtocolClient::GetRoomList(const std::string& lobby, const std::string& filter,
                                 const std::string& search, std::int64_t offset) {
    if (!IsConnected())
        return;
    Send(p::ListRooms{lobby, filter, offset, search});
}

// Outside a room nothing is sent; the name then travels with the next create or join.
void ProtocolClient::SetPlayerName(const std::string& name) {
    m_local.name = name;
    if (m_state == State::InRoom) {
        Send(p::SetPlayerProps{name, {}});
    }
}

void ProtocolClient::SetPlayerProperties(const NetPropertyChanges& changes) {
    ApplyChanges(m_local.props, changes);
    if (m_state == State::InRoom) {
        // The list entry is changed along with m_local, because RefreshFlags copies the entry over
        // m_local and would otherwise undo the change.
        if (NetPlayer* self = FindPlayer(m_local.actor))
            ApplyChanges(self->props, changes);
        Send(p::SetPlayerProps{std::nullopt, changes});
    }
}

// Create, join and rejoin need OnMaster and otherwise return without a callback. Moving to Joining
// at once also blocks a second request until the first is answered. The sent message stays in
// m_entering for a possible redirect.
void ProtocolClient::CreateRoom(const std::string& name, const RoomOptions& options,
                                const std::string& lobby) {
    if (m_state != State::OnMaster)
        return;
    m_state = State::Joining;
    m_creating = true;
    m_redirects = 0;
    m_entering = p::CreateRoom{name, lobby, options, p::PlayerSpec{m_local.name, m_local.props}};
    Send(*m_entering);
}

void ProtocolClient::JoinRoom(const std::string& name, const std::string& password) {
    if (m_state != State::OnMaster)
        return;
    m_state = State::Joining;
    m_creating = false;
    m_redirects = 0;
    m_entering = p::JoinRoom{name, password, p::PlayerSpec{m_local.name, m_local.props}};
    Send(*m_entering);
}

// The seat key takes the place of a password. With an empty key nothing is sent and no callback
// follows.
void ProtocolClient::RejoinRoom(const std::string& name, const std::string& seatKey, bool sitOut) {
    if (m_state != State::OnMaster || seatKey.empty())
        return;
    m_state = State::Joining;
    m_creating = false;
    m_redirects = 0;
    m_entering = p::JoinRoom{name, "", p::PlayerSpec{m_local.name, m_local.props}, seatKey, sitOut};
    Send(*m_entering);
}

// The mirror is dropped at once, so CurrentRoom is null before the server confirms; OnLeftRoom
// follows with that answer.
void ProtocolClient::LeaveRoom(bool becomeInactive) {
    if (m_state != State::InRoom)
        return;
    m_state = State::Leaving;
    m_room.reset();
    m_local.actor = 0;
    m_local.isMaster = false;
    Send(p::LeaveRoom{becomeInactive});
}

// Actor 0 means no seat, so a room whose master is 0 does not make such a client the master.
bool ProtocolClient::IsMasterClient() const {
    return m_room && m_local.actor != 0 && m_room->master == m_local.actor;
}

// Applied to the mirror right away, so the caller reads its own change before the server answers.
void ProtocolClient::SetRoomProperties(const NetPropertyChanges& changes) {
    if (m_state != State::InRoom)
        return;
    ApplyChanges(m_room->props, changes);
    Send(p::SetRoomProps{changes});
}

// Unlike properties, the flags in the mirror change only when RoomFlagsChanged arrives. The flag
// not being set is sent as absent, so the request does not name a value for it.
void ProtocolClient::SetRoomVisible(bool visible) {
    if (m_state != State::InRoom)
        return;
    Send(p::SetRoomFlags{visible, std::nullopt});
}

void ProtocolClient::SetRoomOpen(bool open) {
    if (m_state != State::InRoom)
        return;
    Send(p::SetRoomFlags{std::nullopt, open});
}

void ProtocolClient::Call(const std::string& method, const std::vector<NetValue>& args,
                          RpcTarget target, int actor) {
    if (m_state != State::InRoom)
        return;
    Send(p::Call{method, args, target, actor});
    // For these two targets the caller's own copy is made here and runs in a later Poll, never
    // inside Call.
    if (target == RpcTarget::All || target == RpcTarget::AllBuffered) {
        // If the connection ends or is replaced before that Poll, the numbers differ and the local
        // call is dropped.
        const std::uint64_t generation = m_generation;
        Later([this, generation, call = RemoteCall{m_local.actor, method, args}] {
            if (generation == m_generation && m_listener)
                m_listener->OnRemoteCall(call);
        });
    }
}

}  // namespace fs
