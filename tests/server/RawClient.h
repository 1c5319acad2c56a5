#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <memory>
#include <optional>
#include <string>

#include "protocol/Codec.h"

namespace fs::testing {

// A WebSocket client that does exactly what a test tells it, byte by byte if need be, from a
// chosen loopback address. Every wait has a deadline; nothing blocks for ever.
class RawClient {
  public:
    struct Options {
        std::string from = "127.0.0.1";  // source address (any of 127.0.0.0/8)
        int receiveBuffer = 0;           // SO_RCVBUF when not 0: a slow reader
        bool upgrade = true;             // run the WebSocket handshake
        bool tls = false;                // TLS first (the server's certificate is not checked)
    };
    RawClient(int port, Options options);
    explicit RawClient(int port) : RawClient(port, Options{}) {}

    // Whether the TCP connection and (when asked) the upgrade succeeded.
    bool ok() const { return m_ok; }
    // Sends hello and waits for welcome; its user id or "" on failure.
    std::string Greet();

    void Send(const protocol::ClientMessage& message);
    void SendText(const std::string& text);
    // One frame of a message that goes on (`fin` false) or ends; empty payloads allowed.
    void SendFrame(const std::string& payload, bool fin);
    void Ping();
    void Pong();
    // Changes SO_RCVBUF of the connection.
    void SetReceiveBuffer(int bytes);
    // Bytes straight onto the TCP connection.
    void SendBytes(const std::string& bytes);

    // The next message, or nothing when none came within `seconds` or the connection ended.
    std::optional<protocol::ServerMessage> Read(double seconds = 10);
    // The next message as its text, decoded or not (account answers are not room messages).
    std::optional<std::string> ReadText(double seconds = 10);
    // Reads until a message of type T comes (dropping others); nothing on timeout or close.
    template <typename T>
    std::optional<T> ReadUntil(double seconds = 10) {
        while (auto m = Read(seconds)) {
            if (auto* t = std::get_if<T>(&*m))
                return *t;
        }
        return std::nullopt;
    }
    // Reads (and drops) until the server ends the connection; whether it did within `seconds`.
    bool ClosedWithin(double seconds);
    // Reads (and drops) messages, answering pings, until `count` pings in all have come; false
    // when the server ended the connection first or `seconds` passed. The client reads no more
    // afterwards.
    bool AnswerPings(int count, double seconds);
    // Waits at most `seconds` for bytes (or the end) to arrive; whether they did.
    bool WaitForData(double seconds);
    // Whether the server has ended the connection already (no waiting, nothing read).
    bool PeerClosedNow();
    // Whether anything has arrived that is not read yet (no waiting).
    bool HasData();
    // The WebSocket close reason the server gave, once closed.
    std::string closeReason() const { return m_closeReason; }
    std::size_t bytesRead() const { return m_bytesRead; }
    // Pongs received so far (seen while reading).
    int pongs() const { return m_pongs; }
    // Pings received so far (seen while reading; each is answered).
    int pings() const { return m_pings; }
    // The encoded size of the last message read.
    std::size_t lastBytes() const { return m_lastBytes; }

  private:
    using Plain = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
    using Tls =
        boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

    // Runs the io_context until `done` or the deadline; whether done.
    bool RunUntil(const bool& done, double seconds);
    // Calls `f` with the WebSocket stream, plain or TLS.
    template <typename F>
    decltype(auto) Ws(F&& f) {
        return m_tls ? f(*m_tls) : f(*m_plain);
    }
    boost::asio::ip::tcp::socket& socket();

    boost::asio::io_context m_io;
    boost::asio::ssl::context m_tlsContext{boost::asio::ssl::context::tls_client};
    std::unique_ptr<Plain> m_plain;  // one of the two
    std::unique_ptr<Tls> m_tls;
    int m_pongs = 0;
    int m_pings = 0;
    std::unique_ptr<protocol::Codec> m_codec = protocol::MakeJsonCodec();
    boost::beast::flat_buffer m_in;
    bool m_ok = false;
    bool m_upgraded = false;
    bool m_closed = false;  // the server ended the connection
    bool m_gaveUp = false;  // a read timed out: the stream is of no more use
    std::string m_closeReason;
    std::size_t m_bytesRead = 0;
    std::size_t m_lastBytes = 0;
};

}  // namespace fs::testing
