#include "platform/net/WebSocketTransport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <thread>

namespace fs {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kMaxIncomingBytes = 16 * 1024 * 1024;

class WebSocketTransport final : public ClientTransport {
  public:
    WebSocketTransport(TransportInbox& inbox, std::uint64_t generation)
        : m_inbox(inbox),
          m_generation(generation),
          m_resolver(m_io),
          m_ws(m_io),
          m_closeTimer(m_io) {}

    ~WebSocketTransport() override {
        Close();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Open(const std::string& url) override {
        auto parsed = ParseWebSocketUrl(url);
        if (!parsed) {
            Report({TransportEvent::Kind::Failed, "not a ws:// address: " + url, 0});
            return;
        }
        m_url = *parsed;
        m_resolver.async_resolve(m_url.host, m_url.port,
                                 [this](beast::error_code ec, tcp::resolver::results_type r) {
                                     OnResolved(ec, std::move(r));
                                 });
        m_thread = std::thread([this] { m_io.run(); });
    }

    void Send(std::string frame) override {
        asio::post(m_io, [this, f = std::move(frame)]() mutable {
            if (!m_open || m_closing)
                return;
            m_queue.push_back(std::move(f));
            if (!m_writing)
                WriteNext();
        });
    }

    void Close() override {
        if (m_closeRequested.exchange(true))
            return;
        asio::post(m_io, [this] {
            m_closing = true;
            m_resolver.cancel();
            if (m_open) {
                m_ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
                m_closeTimer.expires_after(std::chrono::seconds(1));
                m_closeTimer.async_wait([this](beast::error_code ec) {
                    if (!ec)
                        beast::get_lowest_layer(m_ws).close();
                });
            } else {
                beast::get_lowest_layer(m_ws).close();
            }
        });
    }

  private:
    void Report(TransportEvent event) {
        if (m_closeRequested)
            return;
        m_inbox.Push(m_generation, std::move(event));
    }

    void Fail(const std::string& what, beast::error_code ec) {
        Report({TransportEvent::Kind::Failed, what + ": " + ec.message(), 0});
    }

    void OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
        if (ec)
            return Fail("resolve", ec);
        beast::get_lowest_layer(m_ws).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(m_ws).async_connect(
            results, [this](beast::error_code e, const tcp::endpoint&) { OnConnected(e); });
    }

    void OnConnected(beast::error_code ec) {
        if (ec)
            return Fail("connect", ec);
        beast::get_lowest_layer(m_ws).expires_never();
        beast::get_lowest_layer(m_ws).socket().set_option(tcp::no_delay(true));
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        m_ws.read_message_max(kMaxIncomingBytes);
        m_ws.async_handshake(m_url.host + ":" + m_url.port, m_url.path,
                             [this](beast::error_code e) { OnHandshake(e); });
    }

    void OnHandshake(beast::error_code ec) {
        if (ec)
            return Fail("handshake", ec);
        m_open = true;
        Report({TransportEvent::Kind::Opened, {}, 0});
        ReadNext();
        if (!m_queue.empty() && !m_writing)
            WriteNext();
    }

    void ReadNext() {
        m_ws.async_read(m_buffer, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                m_open = false;
                m_closeTimer.cancel();
                // A close frame may have arrived even when the link broke right after it.
                int code = m_ws.reason().code;
                std::string reason =
                    code != 0 ? std::string(m_ws.reason().reason.c_str()) : ec.message();
                Report({TransportEvent::Kind::Closed, std::move(reason), code});
                return;
            }
            Report({TransportEvent::Kind::Frame, beast::buffers_to_string(m_buffer.data()), 0});
            m_buffer.consume(m_buffer.size());
            ReadNext();
        });
    }

    void WriteNext() {
        m_writing = true;
        m_ws.text(true);
        m_ws.async_write(asio::buffer(m_queue.front()), [this](beast::error_code ec, std::size_t) {
            m_queue.pop_front();
            m_writing = false;
            if (ec)
                return;  // the read side reports the broken link
            if (!m_queue.empty() && m_open && !m_closing)
                WriteNext();
        });
    }

    TransportInbox& m_inbox;
    std::uint64_t m_generation;
    WebSocketUrl m_url;
    asio::io_context m_io;
    tcp::resolver m_resolver;
    websocket::stream<beast::tcp_stream> m_ws;
    asio::steady_timer m_closeTimer;
    beast::flat_buffer m_buffer;
    std::deque<std::string> m_queue;
    bool m_writing = false;
    bool m_open = false;
    bool m_closing = false;
    std::atomic<bool> m_closeRequested{false};
    std::thread m_thread;
};

}  // namespace

std::optional<WebSocketUrl> ParseWebSocketUrl(const std::string& url) {
    const std::string scheme = "ws://";
    if (url.rfind(scheme, 0) != 0)
        return std::nullopt;
    std::string rest = url.substr(scheme.size());
    WebSocketUrl out;
    std::size_t slash = rest.find('/');
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string authority = rest.substr(0, slash);
    std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == authority.size()) {
        return std::nullopt;
    }
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
    if (out.host.front() == '[' && out.host.back() == ']') {
        out.host = out.host.substr(1, out.host.size() - 2);
    }
    for (char c : out.port) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return out;
}

std::unique_ptr<ClientTransport> MakeWebSocketTransport(TransportInbox& inbox,
                                                        std::uint64_t generation) {
    return std::make_unique<WebSocketTransport>(inbox, generation);
}

std::unique_ptr<ProtocolClient> MakeWebSocketMultiplayer() {
    return std::make_unique<ProtocolClient>(MakeWebSocketTransport);
}

}  // namespace fs
