#include "server/Session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <type_traits>

#include "protocol/AccountCodec.h"
#include "protocol/LobbyFilter.h"
#include "protocol/RoomCore.h"
#include "protocol/Secrets.h"
#include "server/Room.h"
#include "server/RoomServer.h"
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
constexpr int kClosePolicy = 1008;

}  // namespace

Session::Session(asio::ip::tcp::socket socket, RoomServer& server)
    : m_ws(std::move(socket)),
      m_server(server),
      m_rate(server.limits().messagesPerSecond, server.limits().messageBurst) {}

Session::~Session() = default;

void Session::Start() {
    beast::error_code ec;
    beast::get_lowest_layer(m_ws).socket().set_option(asio::ip::tcp::no_delay(true), ec);
    auto peer = beast::get_lowest_layer(m_ws).socket().remote_endpoint(ec);
    m_address = ec ? std::string() : peer.address().to_string();
    const p::Limits& limits = m_server.limits();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(10);
    timeout.idle_timeout =
        std::chrono::milliseconds(static_cast<long long>(limits.idleTimeoutSeconds * 1000));
    timeout.keep_alive_pings = true;
    m_ws.set_option(timeout);
    m_ws.read_message_max(limits.maxMessageBytes);
    m_ws.auto_fragment(false);
    m_ws.write_buffer_bytes(4096);
    m_ws.async_accept([self = shared_from_this()](beast::error_code e) { self->OnAccepted(e); });
}

void Session::OnAccepted(beast::error_code ec) {
    if (ec)
        return Finish();
    m_accepted = true;
    m_server.Register(shared_from_this());
    if (accounts::AccountService* service = m_server.config().accounts) {
        m_account = service->Attach(m_address, [weak = weak_from_this()](std::string frame) {
            if (auto self = weak.lock())
                self->Deliver(std::make_shared<const std::string>(std::move(frame)));
        });
    }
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
    if (m_closing)
        return;
    std::string text = beast::buffers_to_string(m_in.data());
    m_in.consume(m_in.size());
    if (m_in.capacity() > 16 * 1024)
        m_in.shrink_to_fit();
    if (!m_ws.got_text()) {
        return FailAndClose(p::errc::kMalformed, "binary frames are not part of the protocol",
                            kClosePolicy);
    }
    if (!m_rate.Take(Now())) {
        return FailAndClose(p::errc::kRateLimited, "too many messages", kClosePolicy);
    }
    p::Decoded<p::ClientMessage> decoded = m_server.codec().DecodeClient(text);
    if (!decoded.ok()) {
        if (!HandleAccountFrame(text))
            return FailAndClose(p::errc::kMalformed, decoded.error, kClosePolicy);
        if (!m_closing)
            ReadNext();
        return;
    }
    Handle(*decoded.message);
    if (!m_closing)
        ReadNext();
}

bool Session::HandleAccountFrame(const std::string& text) {
    auto request = p::DecodeAccountRequest(text);
    if (!request)
        return false;
    if (!request->ok())
        FailAndClose(p::errc::kMalformed, request->error, kClosePolicy);
    else if (!m_greeted)
        FailAndClose(p::errc::kHelloRequired, "the first message must be hello", kClosePolicy);
    else if (m_account)
        m_account->Handle(std::move(*request->message));
    else
        Queue(std::make_shared<const std::string>(p::EncodeAccount(
            p::AccountRefused{std::visit([](const auto& r) { return r.rid; }, *request->message),
                              p::acc::kAccountsOff, "this server keeps no accounts", 0})));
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
                m_userId = p::NewUserId();
                SendNow(p::Welcome{m_userId, p::kProtocolVersion});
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
                auto parsed = p::LobbyFilter::Parse(m.filter, limits.maxFilterBytes);
                if (!parsed.ok())
                    return SendNow(p::RoomListRefused{parsed.error});
                const p::LobbyFilter& filter = *parsed.filter;
                SendNow(
                    p::RoomList{m.lobby, m_server.directory().List(m.lobby, limits.maxListedRooms,
                                                                   [&](const p::Properties& props) {
                                                                       return filter.Matches(props);
                                                                   })});
            } else if constexpr (std::is_same_v<T, p::CreateRoom>) {
                if (auto e = p::RoomCore::CheckCreate(limits, m); !e.empty()) {
                    return FailAndClose(p::errc::kOverLimit, e, kClosePolicy);
                }
                if (m_room)
                    return SendNow(p::JoinFailed{true, p::JoinFailure::AlreadyInRoom, ""});
                std::shared_ptr<Room> room;
                switch (m_server.directory().Create(m_server.io(), m_server.codec(), m, room)) {
                    case Directory::CreateOutcome::NameTaken:
                        return SendNow(p::JoinFailed{true, p::JoinFailure::NameTaken, ""});
                    case Directory::CreateOutcome::ServerFull:
                        return SendNow(p::JoinFailed{true, p::JoinFailure::ServerFull, ""});
                    case Directory::CreateOutcome::Created:
                        break;
                }
                m_room = room;
                m_inLobby = false;
                room->Enter(shared_from_this(), m_userId, std::move(m.player), "", true);
            } else if constexpr (std::is_same_v<T, p::JoinRoom>) {
                if (auto e = p::RoomCore::CheckJoin(limits, m); !e.empty()) {
                    return FailAndClose(p::errc::kOverLimit, e, kClosePolicy);
                }
                if (m_room)
                    return SendNow(p::JoinFailed{false, p::JoinFailure::AlreadyInRoom, ""});
                std::shared_ptr<Room> room = m_server.directory().Find(m.room);
                if (!room)
                    return SendNow(p::JoinFailed{false, p::JoinFailure::NotFound, ""});
                m_room = room;
                m_inLobby = false;
                room->Enter(shared_from_this(), m_userId, std::move(m.player),
                            std::move(m.password), false);
            } else if constexpr (std::is_same_v<T, p::LeaveRoom>) {
                if (!m_room)
                    return SendNow(p::Error{p::errc::kNotInRoom, "not in a room", false});
                std::exchange(m_room, nullptr)->Leave(shared_from_this(), m.inactive, true);
            } else {
                if (!m_room)
                    return SendNow(p::Error{p::errc::kNotInRoom, "not in a room", false});
                m_room->Apply(shared_from_this(), std::move(m));
            }
        },
        message);
}

void Session::Deliver(Frame frame) {
    asio::post(m_ws.get_executor(),
               [self = shared_from_this(), frame = std::move(frame)]() mutable {
                   self->Queue(std::move(frame));
               });
}

void Session::EnterFailed(std::shared_ptr<Room> room, Frame frame) {
    asio::post(m_ws.get_executor(), [self = shared_from_this(), room = std::move(room),
                                     frame = std::move(frame)]() mutable {
        if (self->m_room == room)
            self->m_room.reset();
        self->Queue(std::move(frame));
    });
}

void Session::Refuse(std::string code, std::string message) {
    asio::post(m_ws.get_executor(),
               [self = shared_from_this(), code = std::move(code), message = std::move(message)] {
                   self->FailAndClose(code, message, kClosePolicy);
               });
}

void Session::Shutdown() {
    asio::post(m_ws.get_executor(), [self = shared_from_this()] {
        if (!self->m_accepted)
            return;
        self->FailAndClose(p::errc::kShutdown, "the server is shutting down", kCloseGoingAway);
    });
}

void Session::Queue(Frame frame) {
    if (m_finished || m_closeSent)
        return;
    m_outBytes += frame->size();
    if (m_outBytes > m_server.limits().maxQueuedBytes) {
        // A client that cannot keep up is cut off rather than allowed to grow the queue.
        m_out.clear();
        m_outBytes = 0;
        beast::get_lowest_layer(m_ws).close();
        return;
    }
    m_out.push_back(std::move(frame));
    if (!m_writing)
        WriteNext();
}

void Session::WriteNext() {
    if (m_out.empty()) {
        if (m_closing)
            CloseWhenFlushed();
        return;
    }
    m_writing = true;
    m_ws.text(true);
    m_ws.async_write(asio::buffer(*m_out.front()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         self->m_writing = false;
                         if (ec)
                             return self->Finish();
                         if (self->m_out.empty())
                             return;
                         self->m_outBytes -= self->m_out.front()->size();
                         self->m_out.pop_front();
                         self->WriteNext();
                     });
}

void Session::FailAndClose(const std::string& code, const std::string& message, int closeCode) {
    if (m_closing || m_finished)
        return;
    m_closing = true;
    m_closeCode = closeCode;
    m_closeReason = code;
    Queue(std::make_shared<const std::string>(
        m_server.codec().Encode(p::Error{code, message, true})));
}

void Session::CloseWhenFlushed() {
    if (m_closeSent || m_finished)
        return;
    m_closeSent = true;
    websocket::close_reason reason(static_cast<websocket::close_code>(m_closeCode), m_closeReason);
    m_ws.async_close(reason, [self = shared_from_this()](beast::error_code) { self->Finish(); });
}

void Session::Finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_account)
        std::exchange(m_account, nullptr)->Detach();
    if (m_room)
        std::exchange(m_room, nullptr)->Leave(shared_from_this(), false, false);
    m_out.clear();
    m_outBytes = 0;
    beast::error_code ec;
    beast::get_lowest_layer(m_ws).socket().close(ec);
    if (m_accepted)
        m_server.Unregister(this);
}

}  // namespace fs::server
