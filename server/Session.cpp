#include "server/Session.h"

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>

#include <cassert>
#include <chrono>
#include <type_traits>

#include "protocol/AccountCodec.h"
#include "protocol/CallFrame.h"
#include "protocol/LobbyFilter.h"
#include "protocol/RoomCore.h"
#include "protocol/Secrets.h"
#include "server/Room.h"
#include "server/RoomServer.h"
#include "server/Serial.h"
#include "server/accounts/AccountService.h"

namespace fs::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace p = protocol;

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kCloseGoingAway = 1001;
constexpr const char* kDraining = "the server is draining";
constexpr int kClosePolicy = 1008;

std::string AddressOf(const asio::ip::tcp::socket& socket) {
    beast::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    return ec ? std::string() : endpoint.address().to_string();
}

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(s));
}

// The WebSocket layer's own timeout: its handshakes, the opening and the closing one. The idle
// pings are the session's (see WatchIdle), which the WebSocket layer would re-arm a timer for
// at every message.
websocket::stream_base::timeout Timeouts(double handshakeSeconds) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = Seconds(handshakeSeconds);
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    return timeout;
}

}  // namespace

Session::Session(asio::ip::tcp::socket socket, RoomServer& server)
    : Session(std::move(socket), server, server.io()) {}

Session::Session(asio::ip::tcp::socket socket, RoomServer& server, asio::io_context& io)
    : m_address(AddressOf(socket)),
      m_ws(std::move(socket), server.tls()),
      m_server(server),
      m_home(&io),
      m_inline(SingleThreaded(io)),
      m_deadline(m_ws.get_executor()),
      m_frameDeadline(m_ws.get_executor()),
      m_joinDelay(m_ws.get_executor()),
      m_idle(m_ws.get_executor()),
      m_idleWatch(Seconds(server.limits().idleTimeoutSeconds)),
      m_rate(server.limits().messagesPerSecond, server.limits().messageBurst),
      m_lists(server.limits().listsPerSecond, server.limits().listBurst) {}

Session::~Session() = default;

void Session::Start() {
    beast::error_code ec;
    beast::get_lowest_layer(m_ws).socket().set_option(asio::ip::tcp::no_delay(true), ec);
    const p::Limits& limits = m_server.limits();
    const ServerConfig& config = m_server.config();
    m_ws.next_layer().SetListener(this);
    ArmDeadline(config.helloTimeoutSeconds);
    m_ws.set_option(Timeouts(config.helloTimeoutSeconds));
    m_ws.read_message_max(limits.maxMessageBytes);
    if (m_ws.next_layer().wantsTls()) {
        if (!m_server.TakeHandshake()) {
            m_server.metrics().Refused("tls_handshakes");
            return Finish();
        }
        m_inHandshake = true;
        // The TLS engine is made only once the client has sent its first bytes: a connection
        // that sends nothing costs what a plain one does. The wait and the handshake count
        // within the hello deadline armed above.
        beast::get_lowest_layer(m_ws).socket().async_wait(
            asio::ip::tcp::socket::wait_read,
            [self = shared_from_this()](beast::error_code e) { self->StartTls(e); });
        return;
    }
    Accept();
}

void Session::StartTls(beast::error_code ec) {
    if (ec || m_finished)
        return Finish();
    m_ws.next_layer().StartTls().async_handshake(asio::ssl::stream_base::server,
                                                 [self = shared_from_this()](beast::error_code e) {
                                                     self->EndHandshake();
                                                     if (e || self->m_finished)
                                                         return self->Finish();
                                                     self->Accept();
                                                 });
}

void Session::Accept() {
    m_ws.async_accept([self = shared_from_this()](beast::error_code e) { self->OnAccepted(e); });
}

void Session::ArmDeadline(double seconds) {
    m_deadline.expires_after(Seconds(seconds));
    m_deadline.async_wait([self = shared_from_this(), home = m_home.load()](beast::error_code ec) {
        if (ec || !self->AtHome(home) || self->m_finished)
            return;
        if (self->m_closing || !self->m_accepted)
            return self->Finish();
        if (!self->m_greeted) {
            self->FailAndClose(p::errc::kHelloRequired, "no hello in time", kClosePolicy);
        }
    });
}

void Session::OnFrame(int opcode, bool /*fin*/) {
    if (m_finished || m_overRate)
        return;
    const double now = Now();
    // A message starts with a text or binary frame; its deadline is armed only if it is not
    // complete by the end of the read that brought this header (see OnReadDone).
    if (opcode == 1 || opcode == 2)
        m_messageStart = std::chrono::steady_clock::now();
    if (!m_rate.Take(now)) {
        // Acted on once the WebSocket layer has returned to this strand.
        m_overRate = true;
        Post([self = shared_from_this()] {
            self->FailAndClose(p::errc::kRateLimited, "too many messages", kClosePolicy);
        });
    }
}

void Session::WatchIdle(std::chrono::steady_clock::time_point at) {
    m_idle.expires_at(at);
    m_idle.async_wait([self = shared_from_this(), home = m_home.load()](beast::error_code ec) {
        if (ec || !self->AtHome(home) || self->m_finished || self->m_closing)
            return;
        const IdleWatch::Step step =
            self->m_idleWatch.Check(std::chrono::steady_clock::now(), self->m_heard);
        switch (step.action) {
            case IdleWatch::Action::Wait:
                return self->WatchIdle(step.next);
            case IdleWatch::Action::Drop:
                // Told why, in an error and the close frame, in case it is only slow.
                self->m_server.metrics().Dropped("idle");
                return self->FailAndClose(p::errc::kIdle, "nothing heard within the idle time",
                                          kCloseGoingAway);
            case IdleWatch::Action::Ping:
                break;
        }
        self->m_pinging = true;
        self->m_ws.async_ping({}, [self](beast::error_code e) {
            self->m_pinging = false;
            if (e)
                return self->Finish();
            if (self->m_closing && !self->m_writing && self->m_out.empty())
                self->CloseWhenFlushed();
        });
        self->WatchIdle(step.next);
    });
}

void Session::OnReadDone(bool messageOpen) {
    if (m_finished)
        return;
    m_heard = std::chrono::steady_clock::now();
    if (!messageOpen) {
        if (m_frameArmed) {
            m_frameArmed = false;
            m_frameDeadline.cancel();
        }
        return;
    }
    const auto deadline = m_messageStart + Seconds(m_server.config().frameTimeoutSeconds);
    if (m_frameArmed && m_frameDeadline.expiry() == deadline)
        return;
    ArmFrameDeadline(deadline);
}

void Session::ArmFrameDeadline(std::chrono::steady_clock::time_point deadline) {
    m_frameArmed = true;
    m_frameDeadline.expires_at(deadline);
    m_frameDeadline.async_wait(
        [self = shared_from_this(), home = m_home.load()](beast::error_code ec) {
            // A wait that had ended before it was cancelled or moved has nothing to say.
            if (ec || !self->AtHome(home) || !self->m_frameArmed ||
                self->m_frameDeadline.expiry() > std::chrono::steady_clock::now())
                return;
            self->m_server.metrics().Dropped("frame_timeout");
            self->Finish();  // a message trickled in too slowly
        });
}

void Session::OnAccepted(beast::error_code ec) {
    if (ec)
        return Finish();
    m_accepted = true;
    m_ws.next_layer().StartFraming();
    // From now on the handshake left is the closing one.
    m_ws.set_option(Timeouts(m_server.config().closeTimeoutSeconds));
    m_heard = std::chrono::steady_clock::now();
    WatchIdle(m_idleWatch.Check(m_heard, m_heard).next);
    ReadNext();
}

void Session::ReadNext() {
    m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        self->OnRead(ec, n);
    });
}

void Session::OnRead(beast::error_code ec, std::size_t /*bytes*/) {
    if (ec)
        return Finish();
    if (m_closing) {
        // After a fatal error the client's messages are read and dropped until the close frame
        // goes out (the close then reads on its own). A client still sending is not left
        // blocked, and the socket is never closed over unread bytes, which would reset the
        // connection and lose the error sent to it.
        m_in.consume(m_in.size());
        if (!m_closeSent)
            ReadNext();
        return;
    }
    // The message is read where it lies in the buffer, which is emptied (and kept small) once
    // it is handled.
    const std::string_view text(static_cast<const char*>(m_in.data().data()), m_in.size());
    if (m_overRate) {
        // Its frames were counted as they came (see OnFrame).
        FailAndClose(p::errc::kRateLimited, "too many messages", kClosePolicy);
    } else if (!m_ws.got_text()) {
        FailAndClose(p::errc::kMalformed, "binary frames are not part of the protocol",
                     kClosePolicy);
    } else {
        Relay(text);
    }
    m_in.consume(m_in.size());
    if (m_in.capacity() > 16 * 1024)
        m_in.shrink_to_fit();
    if (m_moveTo)
        return MoveHome();  // the last thing this thread does for the connection
    if (!m_closing)
        ReadNext();
}

void Session::Relay(std::string_view text) {
    p::CallFrame call;
    if (!p::ScanCall(text, call)) {
        p::Decoded<p::ClientMessage> decoded = m_server.codec().DecodeClient(text);
        if (!decoded.ok()) {
            if (HandleAccountFrame(std::string(text)))
                return;
            return FailAndClose(p::errc::kMalformed, decoded.error, kClosePolicy);
        }
        return Handle(*decoded.message);
    }
    if (!m_greeted) {
        return FailAndClose(p::errc::kHelloRequired, "the first message must be hello",
                            kClosePolicy);
    }
    if (!m_room)
        return SendNow(p::Error{p::errc::kNotInRoom, "not in a room", false});
    if (call.target == p::Target::AllBuffered) {
        // The room keeps these: they take the full decoder.
        p::Decoded<p::ClientMessage> decoded = m_server.codec().DecodeClient(text);
        if (!decoded.ok())
            return FailAndClose(p::errc::kMalformed, decoded.error, kClosePolicy);
        return Handle(*decoded.message);
    }
    RelayedCall relayed;
    relayed.frame.reserve(call.args.size() + call.method.size() + 64);
    relayed.methodAt = p::AppendRpcHead(relayed.frame, call.method, call.args);
    relayed.methodSize = call.method.size();
    relayed.target = call.target;
    relayed.actor = call.actor;
    m_room->Relay(shared_from_this(), std::move(relayed));
}

std::int64_t Session::SignedInAccount() {
    std::shared_ptr<accounts::AccountLink> link;
    {
        std::lock_guard lock(m_accountMutex);
        link = m_account;
    }
    return link ? link->SignedInAccount() : 0;
}

bool Session::HandleAccountFrame(const std::string& text) {
    auto request = p::DecodeAccountRequest(text);
    if (!request)
        return false;
    if (!request->ok()) {
        FailAndClose(p::errc::kMalformed, request->error, kClosePolicy);
        return true;
    }
    if (!m_greeted) {
        FailAndClose(p::errc::kHelloRequired, "the first message must be hello", kClosePolicy);
        return true;
    }
    // The link is made at the first account request; it answers through Deliver.
    accounts::AccountService* service = m_server.config().accounts;
    if (!m_account && service) {
        auto link = service->Attach(m_address, [weak = weak_from_this()](std::string frame) {
            if (auto self = weak.lock())
                self->Deliver(std::make_shared<const std::string>(std::move(frame)));
        });
        std::lock_guard lock(m_accountMutex);
        m_account = std::move(link);
    }
    if (m_account) {
        m_account->Handle(std::move(*request->message));
    } else {
        const std::int64_t rid = std::visit([](const auto& r) { return r.rid; }, *request->message);
        Deliver(std::make_shared<const std::string>(p::EncodeAccount(
            p::AccountRefused{rid, p::acc::kAccountsOff, "this server keeps no accounts", 0})));
    }
    return true;
}

void Session::SendNow(const p::ServerMessage& message) {
    Queue(std::make_shared<const std::string>(m_server.codec().Encode(message)));
}

void Session::Handle(p::ClientMessage& message) {
    const p::Limits& limits = m_server.limits();
    if (!m_greeted && !std::holds_alternative<p::Hello>(message)) {
        return FailAndClose(p::errc::kHelloRequired, "the first message must be hello",
                            kClosePolicy);
    }
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            const ServerConfig& config = m_server.config();
            if constexpr (std::is_same_v<T, p::Hello>) {
                if (m_greeted)
                    return FailAndClose(p::errc::kMalformed, "hello sent twice", kClosePolicy);
                if (m.protocol != p::kProtocolVersion) {
                    return FailAndClose(
                        p::errc::kProtocolMismatch,
                        "the server speaks protocol " + std::to_string(p::kProtocolVersion),
                        kClosePolicy);
                }
                if (m.appId != config.appId || m.appVersion != config.appVersion) {
                    return FailAndClose(
                        p::errc::kAppMismatch,
                        "this server serves " + config.appId + " " + config.appVersion,
                        kClosePolicy);
                }
                m_greeted = true;
                m_deadline.cancel();
                m_userId = p::NewUserId();
                SendNow(p::Welcome{m_userId, p::kProtocolVersion, config.serverRun});
            } else if constexpr (std::is_same_v<T, p::JoinLobby>) {
                if (auto e = p::CheckName(limits, "lobby name", m.lobby, true); !e.empty()) {
                    return FailAndClose(p::errc::kOverLimit, e, kClosePolicy);
                }
                m_inLobby = true;
                SendNow(p::JoinedLobby{m.lobby});
            } else if constexpr (std::is_same_v<T, p::LeaveLobby>) {
                if (!m_inLobby)
                    return;
                m_inLobby = false;
                SendNow(p::LeftLobby{});
            } else if constexpr (std::is_same_v<T, p::ListRooms>) {
                if (auto e = p::CheckName(limits, "lobby name", m.lobby, true); !e.empty()) {
                    return FailAndClose(p::errc::kOverLimit, e, kClosePolicy);
                }
                if (auto e = p::CheckName(limits, "search", m.search, true); !e.empty())
                    return SendNow(p::RoomListRefused{e});
                if (!m_lists.Take(Now())) {
                    m_server.metrics().Refused("list_rate");
                    return SendNow(p::RoomListRefused{"too many room lists"});
                }
                if (m_server.draining()) {
                    m_server.metrics().Refused("list_draining");
                    return SendNow(p::RoomListRefused{kDraining});
                }
                auto parsed = p::LobbyFilter::Parse(m.filter, limits.maxFilterBytes);
                if (!parsed.ok())
                    return SendNow(p::RoomListRefused{parsed.error});
                if (m_server.cluster())
                    return ListInCluster(std::move(m), std::move(parsed.filter));
                AnswerList(m, *parsed.filter, nullptr);
            } else if constexpr (std::is_same_v<T, p::CreateRoom>) {
                if (auto e = p::RoomCore::CheckCreate(limits, m); !e.empty()) {
                    return FailAndClose(p::errc::kOverLimit, e, kClosePolicy);
                }
                if (m_room || m_placing)
                    return RefuseJoin(true, p::JoinFailure::AlreadyInRoom, "");
                if (m_server.draining())
                    return RefuseJoin(true, p::JoinFailure::ServerFull, kDraining);
                if (!config.serverRun)
                    m.options.serverRun = false;
                // The room goes on the thread that holds the fewest rooms; the creator moves
                // there first, once the read that brought this is done.
                m_booking = m_server.placement().BookLeastLoaded(*m_home.load());
                if (&m_booking.io() != m_home.load()) {
                    if (Movable(m_booking.io())) {
                        m_moveTo = &m_booking.io();
                        m_afterMove = [self = shared_from_this(), m = std::move(m)]() mutable {
                            if (!self->m_closing && !self->m_finished)
                                self->Create(m);
                        };
                        return;
                    }
                    m_booking = m_server.placement().BookAt(*m_home.load());
                }
                Create(m);
            } else if constexpr (std::is_same_v<T, p::JoinRoom>) {
                if (auto e = p::RoomCore::CheckJoin(limits, m); !e.empty()) {
                    return FailAndClose(p::errc::kOverLimit, e, kClosePolicy);
                }
                if (m_room || m_placing)
                    return RefuseJoin(false, p::JoinFailure::AlreadyInRoom, "");
                std::shared_ptr<Room> room = m_server.directory().Find(m.room);
                if (!room && m_server.cluster())
                    return LocateInCluster(std::move(m));
                if (!room)
                    return RefuseJoin(false, p::JoinFailure::NotFound, "");
                m_room = room;
                m_inLobby = false;
                if (Movable(room->io())) {
                    // Entered from the room's thread, once the read that brought this is done.
                    m_moveTo = &room->io();
                    m_afterMove = [self = shared_from_this(), room = std::move(room),
                                   m = std::move(m)]() mutable {
                        self->EnterRoom(std::move(room), std::move(m));
                    };
                    return;
                }
                EnterRoom(std::move(room), std::move(m));
            } else if constexpr (std::is_same_v<T, p::LeaveRoom>) {
                if (!m_room)
                    return SendNow(p::Error{p::errc::kNotInRoom, "not in a room", false});
                if (m_joinWaiting) {
                    // The join waiting on a password never happens.
                    m_joinDelay.cancel();
                    m_joinWaiting = false;
                    m_room.reset();
                    return SendNow(p::LeftRoom{});
                }
                std::exchange(m_room, nullptr)->Leave(shared_from_this(), m.inactive, true);
            } else {
                if (!m_room)
                    return SendNow(p::Error{p::errc::kNotInRoom, "not in a room", false});
                m_room->Apply(shared_from_this(), std::move(m));
            }
        },
        message);
}

void Session::EnterRoom(std::shared_ptr<Room> room, p::JoinRoom join) {
    if (!join.seatKey.empty()) {
        // The key is the credential: 256 random bits, no password wait.
        return room->Rejoin(shared_from_this(), std::move(join.seatKey), std::move(join.player),
                            join.sitOut);
    }
    const double delay =
        room->hasPassword() ? m_server.passwordGuard().Book(m_address, room->name(), Now()) : 0.0;
    JoinAfter(delay, std::move(room), std::move(join));
}

void Session::AnswerList(const p::ListRooms& m, const p::LobbyFilter& filter,
                         const SharedListings* others) {
    const p::Limits& limits = m_server.limits();
    p::RoomList list{m.lobby, {}};
    // (Its bytes with `more` false, the longer of the two.)
    const std::size_t base = m_server.codec().Encode(list).size();
    list.rooms = m_server.directory().List(
        m.lobby, m.search, static_cast<std::size_t>(m.offset), limits.maxListedRooms, base,
        limits.maxListBytes, [&](const p::Properties& props) { return filter.Matches(props); },
        list.more, others);
    m_server.metrics().Add(Metrics::kRoomLists);
    SendNow(list);
}

void Session::Create(p::CreateRoom& m) {
    if (m_server.cluster())
        return CreateInCluster(std::move(m));
    CreateHere(m);
}

void Session::CreateHere(p::CreateRoom& m) {
    // The place booked for it when the create came, unless the connection stayed elsewhere.
    if (!m_booking || &m_booking.io() != m_home.load())
        m_booking = m_server.placement().BookAt(*m_home.load());
    std::shared_ptr<Room> room;
    const Directory::CreateOutcome outcome = m_server.directory().Create(
        std::move(m_booking), m_server.codec(), m, shared_from_this(), m_userId, m_address, room);
    if (outcome != Directory::CreateOutcome::Created && m_server.cluster())
        m_server.directory().Unclaim(m.room);
    switch (outcome) {
        case Directory::CreateOutcome::NameTaken:
            return RefuseJoin(true, p::JoinFailure::NameTaken, "");
        case Directory::CreateOutcome::ServerFull:
            return RefuseJoin(true, p::JoinFailure::ServerFull, "");
        case Directory::CreateOutcome::AddressFull:
            return RefuseJoin(true, p::JoinFailure::ServerFull, "too many rooms from this address");
        case Directory::CreateOutcome::Created:
            break;
    }
    m_room = room;
    m_inLobby = false;
}

void Session::RefuseJoin(bool create, p::JoinFailure reason, std::string detail) {
    if (create && !m_placing)
        m_booking.Release();  // (while placing, it is the booking of the create under way)
    m_server.metrics().Refused(std::string("join_") + p::JoinFailureName(reason));
    SendNow(p::JoinFailed{create, reason, std::move(detail)});
}

void Session::JoinAfter(double delay, std::shared_ptr<Room> room, p::JoinRoom join) {
    if (delay <= 0) {
        return room->Enter(shared_from_this(), m_userId, std::move(join.player),
                           std::move(join.password));
    }
    // Waits with the room booked as the one it is entering, so no other join can start.
    m_joinWaiting = true;
    m_joinDelay.expires_after(Seconds(delay));
    m_joinDelay.async_wait([self = shared_from_this(), room = std::move(room),
                            join = std::move(join),
                            home = m_home.load()](beast::error_code ec) mutable {
        if (ec || !self->AtHome(home) || !self->m_joinWaiting || self->m_closing ||
            self->m_finished || self->m_room != room)
            return;
        self->m_joinWaiting = false;
        room->Enter(self, self->m_userId, std::move(join.player), std::move(join.password));
    });
}

bool Session::AtHome(const asio::io_context* at) const {
    return !m_inline || m_home.load(std::memory_order_acquire) == at;
}

void Session::Deliver(Frame frame) {
    asio::io_context* at = m_home.load(std::memory_order_acquire);
    RunOn(m_inline ? asio::any_io_executor(at->get_executor()) : m_ws.get_executor(), m_inline,
          [self = shared_from_this(), frame = std::move(frame), at]() mutable {
              if (!self->AtHome(at))
                  return self->Deliver(std::move(frame));
              // Nothing of the room follows a fatal error.
              if (!self->m_closing)
                  self->Queue(std::move(frame));
          });
}

bool Session::Movable(asio::io_context& to) const {
    return m_inline && SingleThreaded(to) && &to != m_home.load() && m_accepted && !m_closing &&
           !m_finished && !m_writing && !m_pinging && !m_moveTo && m_ws.next_layer().writerIdle();
}

void Session::MoveHome() {
    asio::io_context& to = *std::exchange(m_moveTo, nullptr);
    std::function<void()> then = std::exchange(m_afterMove, nullptr);
    assert(Movable(to));
    auto& socket = beast::get_lowest_layer(m_ws).socket();
    beast::error_code ec;
    const asio::ip::tcp protocol = socket.local_endpoint(ec).protocol();
    // The descriptor leaves this thread's reactor and joins the other's; no operation of the
    // socket is under way.
    const asio::ip::tcp::socket::native_handle_type fd = ec ? -1 : socket.release(ec);
    if (ec) {
        // It stays where it is; its next read tells what became of the socket.
        then();
        return ReadNext();
    }
    asio::ip::tcp::socket moved(to);
    moved.assign(protocol, fd, ec);
    if (ec) {
        ::close(fd);
        m_server.metrics().Dropped("move");
        return Finish();
    }
    socket = std::move(moved);
    // The waits armed here end here with nothing to say (see AtHome); the ones that matter are
    // armed again there.
    m_deadline = asio::steady_timer(to);
    m_frameDeadline = asio::steady_timer(to);
    m_joinDelay = asio::steady_timer(to);
    m_idle = asio::steady_timer(to);
    m_server.metrics().Add(Metrics::kConnectionsMoved);
    // From here on the connection belongs to the other thread.
    m_home.store(&to, std::memory_order_release);
    asio::post(to, [self = shared_from_this(), then = std::move(then)]() mutable {
        self->WatchIdle(std::chrono::steady_clock::now());
        if (self->m_frameArmed)
            self->ArmFrameDeadline(self->m_messageStart +
                                   Seconds(self->m_server.config().frameTimeoutSeconds));
        then();
        if (!self->m_closing && !self->m_finished)
            self->ReadNext();
    });
}

void Session::EnterFailed(std::shared_ptr<Room> room, p::JoinFailure reason, Frame frame) {
    Post([self = shared_from_this(), room = std::move(room), reason,
          frame = std::move(frame)]() mutable {
        if (reason == p::JoinFailure::WrongPassword)
            self->m_server.passwordGuard().Failed(self->m_address, room->name(), Now());
        self->m_server.metrics().Refused(std::string("join_") + p::JoinFailureName(reason));
        if (self->m_room == room)
            self->m_room.reset();
        if (!self->m_closing)
            self->Queue(std::move(frame));
    });
}

void Session::Refuse(std::string code, std::string message) {
    Post([self = shared_from_this(), code = std::move(code), message = std::move(message)] {
        self->FailAndClose(code, message, kClosePolicy);
    });
}

void Session::Shutdown() {
    Post([self = shared_from_this()] {
        if (!self->m_accepted)
            return self->Finish();  // a bare connection or a half-sent upgrade
        self->FailAndClose(p::errc::kShutdown, "the server is shutting down", kCloseGoingAway);
    });
}

void Session::Queue(Frame frame) {
    if (m_finished || m_closeSent || m_dropped)
        return;
    m_outBytes += frame->size();
    m_server.metrics().Add(Metrics::kDeliveries);
    m_server.metrics().Add(Metrics::kDeliveredBytes, frame->size());
    if (m_outBytes > m_server.limits().maxQueuedBytes) {
        m_server.metrics().Dropped(p::errc::kSlowConsumer);
        // A client that cannot keep up is cut off rather than allowed to grow the queue. The
        // frames being written stay alive until their write completes (with an error, once
        // the socket is closed).
        m_dropped = true;
        m_out.clear();
        m_outBytes = m_writingBytes;
        beast::get_lowest_layer(m_ws).close();
        return;
    }
    m_out.push_back(std::move(frame));
    if (!m_writing)
        WriteNext();
}

void Session::WriteNext() {
    assert(!m_writing);
    if (m_out.empty()) {
        if (m_closing)
            CloseWhenFlushed();
        return;
    }
    // Everything queued goes in one write: each frame behind its header, in one buffer (which
    // TLS also needs to make one record of it).
    std::size_t bytes = 0;
    for (const Frame& frame : m_out)
        bytes += frame->size();
    m_batch.clear();
    m_batch.reserve(bytes + 10 * m_out.size());
    for (const Frame& frame : m_out)
        AppendTextFrame(m_batch, *frame);
    m_out.clear();
    if (m_out.capacity() > 256)
        m_out.shrink_to_fit();
    m_writing = true;
    m_writingBytes = bytes;
    m_ws.next_layer().WriteFrames(
        asio::buffer(m_batch),
        [self = shared_from_this()](beast::error_code ec) { self->OnWritten(ec); });
}

void Session::OnWritten(beast::error_code ec) {
    m_outBytes -= m_writingBytes;
    m_writingBytes = 0;
    m_writing = false;
    if (m_batch.capacity() > 16 * 1024)
        std::string().swap(m_batch);
    if (ec)
        return Finish();
    if (!m_finished && !m_dropped)
        WriteNext();
}

void Session::FailAndClose(const std::string& code, const std::string& message, int closeCode) {
    if (m_closing || m_finished)
        return;
    m_closing = true;
    if (code != p::errc::kShutdown)
        m_server.metrics().Refused(code);
    m_closeCode = closeCode;
    m_closeReason = code;
    // The seat goes now, not when the client has answered the close.
    if (m_room)
        std::exchange(m_room, nullptr)->Leave(shared_from_this(), false, false);
    m_joinDelay.cancel();
    ArmDeadline(m_server.config().closeTimeoutSeconds);
    Queue(std::make_shared<const std::string>(
        m_server.codec().Encode(p::Error{code, message, true})));
}

void Session::CloseWhenFlushed() {
    if (m_closeSent || m_finished || m_pinging)
        return;  // (a ping being written calls again once it is out)
    m_closeSent = true;
    websocket::close_reason reason(static_cast<websocket::close_code>(m_closeCode), m_closeReason);
    m_ws.async_close(reason, [self = shared_from_this()](beast::error_code) { self->Finish(); });
}

void Session::EndHandshake() {
    if (std::exchange(m_inHandshake, false))
        m_server.GiveHandshake();
}

void Session::Finish() {
    if (m_finished)
        return;
    m_finished = true;
    EndHandshake();
    if (m_account) {
        std::shared_ptr<accounts::AccountLink> link;
        {
            std::lock_guard lock(m_accountMutex);
            link = std::exchange(m_account, nullptr);
        }
        link->Detach();
    }
    if (m_room)
        std::exchange(m_room, nullptr)->Drop(shared_from_this());
    m_booking.Release();  // a create that never came to be
    // Only the frames still waiting go; those being written live until their write completes.
    m_out.clear();
    m_outBytes = m_writingBytes;
    m_deadline.cancel();
    m_idle.cancel();
    m_frameArmed = false;
    m_frameDeadline.cancel();
    m_joinDelay.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(m_ws).socket().close(ec);
    m_server.Unregister(this);
}

}  // namespace fs::server
