/*
 * Drives one connection from a test through a private io_context that turns only inside RunUntil
 * and AnswerPings, on the calling thread. Handshakes and WebSocket reads start an asynchronous
 * operation and run the context until its handler sets a local flag or time runs out, while sends
 * are synchronous. Pings and pongs are counted by a control callback that fires during reads, so
 * the counts stand still while nobody reads. Once m_closed or m_gaveUp is set, ReadText and
 * AnswerPings return at once.
 */
#include "server/RawClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <chrono>

namespace fs::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

RawClient::RawClient(int port, Options options) {
    if (options.tls) {
        m_tlsContext.set_verify_mode(asio::ssl::verify_none);
        m_tls = std::make_unique<Tls>(m_io, m_tlsContext);
    } else {
        m_plain = std::make_unique<Plain>(m_io);
    }
    tcp::socket& s = socket();
    beast::error_code ec;
    // Opened by hand because the buffer size has to be set before connecting: TCP settles its
    // window scaling during the connection handshake.
    s.open(tcp::v4(), ec);
    if (options.receiveBuffer > 0)
        s.set_option(asio::socket_base::receive_buffer_size(options.receiveBuffer), ec);
    // Port 0 lets the system pick the source port; only the address is chosen.
    s.bind(tcp::endpoint(asio::ip::make_address(options.from), 0), ec);
    if (!ec)
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec)
        return;
    bool done = false;
    if (m_tls) {
        m_tls->next_layer().async_handshake(asio::ssl::stream_base::client,
                                            [&](beast::error_code e) {
                                                ec = e;
                                                done = true;
                                            });
        // After a timeout m_upgraded stays false, so ReadText and AnswerPings return before
        // running the context again. The pending handler, which refers to locals of this
        // constructor, is therefore not called later.
        if (!RunUntil(done, 10) || ec)
            return;
    }
    // m_upgraded stays false here, so ClosedWithin watches raw bytes instead of messages.
    if (!options.upgrade) {
        m_ok = true;
        return;
    }
    done = false;
    Ws([&](auto& ws) {
        ws.async_handshake("127.0.0.1", "/", [&](beast::error_code e) {
            ec = e;
            done = true;
        });
        ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong)
                ++m_pongs;
            if (kind == websocket::frame_type::ping)
                ++m_pings;
        });
    });
    m_ok = RunUntil(done, 10) && !ec;
    m_upgraded = m_ok;
    // With automatic fragmenting on, Beast may split a large payload, and one SendFrame call would
    // no longer be one frame.
    Ws([](auto& ws) { ws.auto_fragment(false); });
}

tcp::socket& RawClient::socket() {
    return m_tls ? beast::get_lowest_layer(*m_tls) : m_plain->next_layer();
}

// Takes `done` by reference because a handler changes it while the loop runs. The wait is cut to
// whole milliseconds: 0.25 gives 250 ms.
bool RawClient::RunUntil(const bool& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // A context that ran out of work stays stopped, and would run no handler until restarted.
    m_io.restart();
    while (!done && std::chrono::steady_clock::now() < deadline) {
        m_io.run_one_until(deadline);
        if (m_io.stopped())
            m_io.restart();
    }
    return done;
}

std::string RawClient::Greet() {
    Send(protocol::Hello{"foursets", "1", protocol::kProtocolVersion});
    auto welcome = ReadUntil<protocol::Welcome>();
    return welcome ? welcome->userId : "";
}

void RawClient::Send(const protocol::ClientMessage& message) {
    SendText(m_codec->Encode(message));
}

void RawClient::SendText(const std::string& text) {
    SendFrame(text, true);
}

// With `fin` false the message stays open and the next call continues it: "ab" with false, then
// "c" with true, arrive as the single message "abc". A write error is not reported.
void RawClient::SendFrame(const std::string& payload, bool fin) {
    beast::error_code ec;
    Ws([&](auto& ws) {
        ws.text(true);
        ws.write_some(fin, asio::buffer(payload), ec);
    });
}

void RawClient::Ping() {
    beast::error_code ec;
    Ws([&](auto& ws) { ws.ping({}, ec); });
}

void RawClient::Pong() {
    beast::error_code ec;
    Ws([&](auto& ws) { ws.pong({}, ec); });
}

void RawClient::SetReceiveBuffer(int bytes) {
    beast::error_code ec;
    socket().set_option(asio::socket_base::receive_buffer_size(bytes), ec);
}

// Goes in below the WebSocket layer, so nothing is framed or masked; over TLS the bytes are still
// encrypted.
void RawClient::SendBytes(const std::string& bytes) {
    beast::error_code ec;
    if (m_tls)
        asio::write(m_tls->next_layer(), asio::buffer(bytes), ec);
    else
        asio::write(socket(), asio::buffer(bytes), ec);
}

// Text that does not decode also gives nothing, which ends a ReadUntil loop even though the
// connection is still open.
std::optional<protocol::ServerMessage> RawClient::Read(double seconds) {
    std::optional<std::string> text = ReadText(seconds);
    if (!text)
        return std::nullopt;
    auto decoded = m_codec->DecodeServer(*text);
    if (!decoded.ok())
        return std::nullopt;
    return *decoded.message;
}

std::optional<std::string> RawClient::ReadText(double seconds) {
    if (m_closed || m_gaveUp || !m_upgraded)
        return std::nullopt;
    bool done = false;
    beast::error_code ec;
    Ws([&](auto& ws) {
        ws.async_read(m_in, [&](beast::error_code e, std::size_t n) {
            ec = e;
            m_bytesRead += n;
            m_lastBytes = n;
            done = true;
        });
    });
    if (!RunUntil(done, seconds)) {
        // Gives up on this read; the connection is of no more use to the test.
        beast::error_code ignored;
        // Cancelling makes the pending read finish with an error, and the run after it lets the
        // handler fire while `done` and `ec` still exist.
        socket().cancel(ignored);
        RunUntil(done, 5);
        m_gaveUp = true;
        return std::nullopt;
    }
    if (ec) {
        m_closed = true;
        m_closeReason = Ws([](auto& ws) { return std::string(ws.reason().reason.c_str()); });
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(m_in.data());
    // async_read appends to the buffer, so leftovers would show up at the front of the next
    // message.
    m_in.consume(m_in.size());
    return text;
}

bool RawClient::ClosedWithin(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!m_closed) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || m_gaveUp)
            return false;
        if (m_upgraded) {
            // A timeout in here sets m_gaveUp, which ends the loop on the next pass.
            Read(left);
            continue;
        }
        // No WebSocket: watch the TCP connection itself.
        if (!WaitForData(left))
            return false;
        char buf[512];
        beast::error_code ec;
        const std::size_t n = m_tls ? m_tls->next_layer().read_some(asio::buffer(buf), ec)
                                    : socket().read_some(asio::buffer(buf), ec);
        if (ec || n == 0)
            m_closed = true;
    }
    return true;
}

// Keeps one read pending, since Beast answers pings only while reading. `count` includes pings
// seen earlier: with 2 already counted, 3 waits for one more. Messages dropped here are not added
// to m_bytesRead.
bool RawClient::AnswerPings(int count, double seconds) {
    if (m_closed || m_gaveUp || !m_upgraded)
        return false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    bool done = false;
    beast::error_code ec;
    auto readOne = [&] {
        done = false;
        Ws([&](auto& ws) {
            ws.async_read(m_in, [&](beast::error_code e, std::size_t) {
                ec = e;
                done = true;
            });
        });
    };
    readOne();
    m_io.restart();
    while (m_pings < count && std::chrono::steady_clock::now() < deadline) {
        m_io.run_one_until(deadline);
        if (m_io.stopped())
            m_io.restart();
        // One handler may be just a step of the read, so a ping can be counted before any message
        // is complete.
        if (!done)
            continue;
        if (ec) {
            m_closed = true;
            m_closeReason = Ws([](auto& ws) { return std::string(ws.reason().reason.c_str()); });
            return false;
        }
        m_in.consume(m_in.size());
        readOne();
    }
    const bool reached = m_pings >= count;
    beast::error_code ignored;
    // A read is still pending whenever the loop ends, so it is cancelled and run out before its
    // locals go.
    socket().cancel(ignored);
    RunUntil(done, 5);
    m_gaveUp = true;
    return reached;
}

// Asks the socket itself, so bytes already taken in by the Beast or TLS layer do not count.
bool RawClient::WaitForData(double seconds) {
    pollfd pfd{socket().native_handle(), POLLIN, 0};
    return poll(&pfd, 1, static_cast<int>(seconds * 1000)) > 0;
}

bool RawClient::HasData() {
    return WaitForData(0);
}

// POLLRDHUP reports that the peer has shut its sending side even while unread data is waiting, so
// this can be true before ReadText reaches the end.
bool RawClient::PeerClosedNow() {
    pollfd pfd{socket().native_handle(), POLLIN | POLLRDHUP, 0};
    if (poll(&pfd, 1, 0) <= 0)
        return false;
    return (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace fs::testing
