#include "platform/net/WebSocketTransport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <optional>
#include <thread>
#include <variant>

namespace fs {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace ssl = asio::ssl;

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Limit for one incoming message, 16 * 1024 * 1024 = 16777216 bytes. A longer one fails the read,
// which ends the connection with a Closed event.
constexpr std::size_t kMaxIncomingBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds kUpgradeTimeout{30};

class WebSocketTransport final : public ClientTransport {
  public:
    WebSocketTransport(TransportInbox& inbox, std::uint64_t generation)
        : m_inbox(inbox), m_generation(generation), m_resolver(m_io), m_closeTimer(m_io) {}

    ~WebSocketTransport() override {
        // Close gives the pending operations an end, and the join then waits until the handlers,
        // which use `this`, have run. The thread is not joinable when Open was not called or gave
        // up before starting it.
        Close();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Open(const std::string& url, const std::string& caFile) override {
        // A bad address or bad TLS settings are reported from the caller's thread, and no I/O
        // thread starts.
        auto parsed = ParseWebSocketUrl(url);
        if (!parsed) {
            Report({TransportEvent::Kind::Failed, "not a ws:// or wss:// address: " + url, 0});
            return;
        }
        m_url = *parsed;
        if (m_url.tls) {
            std::string error;
            if (!MakeTls(caFile, error)) {
                Report({TransportEvent::Kind::Failed, error, 0});
                return;
            }
            // The stream takes its TLS settings from the context when it is built, so MakeTls has
            // to finish first.
            m_ws.emplace<TlsSocket>(m_io, *m_tls);
        } else {
            m_ws.emplace<PlainSocket>(m_io);
        }
        // The lookup is queued before the thread starts because run() returns as soon as it has no
        // work; started on an empty io_context, the thread would end at once.
        m_resolver.async_resolve(m_url.host, m_url.port,
                                 [this](beast::error_code ec, tcp::resolver::results_type r) {
                                     OnResolved(ec, std::move(r));
                                 });
        m_thread = std::thread([this] { m_io.run(); });
    }

    void Send(std::string frame) override {
        asio::post(m_io, [this, f = std::move(frame)]() mutable {
            // A frame sent before the upgrade is done, after the link has ended or after Close is
            // dropped without a report.
            if (!m_open || m_closing)
                return;
            m_queue.push_back(std::move(f));
            // Beast allows one write at a time on a stream. While one is under way the frame just
            // waits in the queue, and the handler of that write starts the next.
            if (!m_writing)
                WriteNext();
        });
    }

    void Close() override {
        // The flag is set on the caller's thread, so Report falls silent before the posted work
        // runs. It also makes a second call do nothing, such as the destructor's after an explicit
        // Close.
        if (m_closeRequested.exchange(true))
            return;
        asio::post(m_io, [this] {
            // From here Send drops frames, and no queued frame is started after the one being
            // written.
            m_closing = true;
            m_resolver.cancel();
            WithSocket([this](auto& ws) {
                if (m_open) {
                    ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
                    // The server has one second to answer the close frame. After that the socket
                    // is closed under the stream, so that a silent server cannot hold the pending
                    // read, and with it the destructor's join. ReadNext cancels the timer when the
                    // read ends earlier.
                    m_closeTimer.expires_after(std::chrono::seconds(1));
                    m_closeTimer.async_wait([&ws](beast::error_code ec) {
                        if (!ec)
                            beast::get_lowest_layer(ws).close();
                    });
                } else {
                    // Without a finished upgrade there is no closing handshake to make. Closing
                    // the socket cancels a connect or handshake in progress, and Report swallows
                    // the resulting error.
                    beast::get_lowest_layer(ws).close();
                }
            });
        });
    }

  private:
    // Runs `f` on the WebSocket stream, plain or TLS; nothing before Open chose one.
    template <typename F>
    void WithSocket(F&& f) {
        std::visit(
            [&](auto& ws) {
                // The check is made at compile time because the callers' lambdas use stream
                // methods, which std::monostate does not have.
                if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>)
                    f(ws);
            },
            m_ws);
    }

    // The TLS settings of a wss:// connection: the peer must show a certificate that chains to
    // `caFile` (or the system's authorities) and names the host.
    bool MakeTls(const std::string& caFile, std::string& error) {
        m_tls.emplace(ssl::context::tls_client);
        // With the older protocols switched off, TLS 1.2 is the lowest version the client accepts.
        m_tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                           ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                           ssl::context::no_tlsv1_1);
        m_tls->set_verify_mode(ssl::verify_peer);
        beast::error_code ec;
        if (caFile.empty())
            m_tls->set_default_verify_paths(ec);
        else
            m_tls->load_verify_file(caFile, ec);
        if (ec) {
            error = caFile.empty() ? "cannot load the system's certificate authorities: "
                                   : "cannot load the certificate authorities of " + caFile + ": ";
            error += ec.message();
            return false;
        }
        return true;
    }

    void Report(TransportEvent event) {
        // Runs on the I/O thread and, for early failures, on the thread that called Open, which is
        // why the flag is atomic.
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
        WithSocket([&](auto& ws) {
            // The deadline counts from here and is not renewed for TLS: when connecting takes 4 s,
            // the TLS handshake has 6 s left. A plain connection clears it once connected.
            beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
            beast::get_lowest_layer(ws).async_connect(
                results, [this](beast::error_code e, const tcp::endpoint&) { OnConnected(e); });
        });
    }

    void OnConnected(beast::error_code ec) {
        if (ec)
            return Fail("connect", ec);
        if (auto* tls = std::get_if<TlsSocket>(&m_ws))
            return StartTls(*tls);
        beast::get_lowest_layer(std::get<PlainSocket>(m_ws)).expires_never();
        Upgrade(std::get<PlainSocket>(m_ws));
    }

    // The TLS handshake, with the host name sent (SNI) and checked against the certificate.
    void StartTls(TlsSocket& ws) {
        SSL* handle = ws.next_layer().native_handle();
        beast::error_code ec;
        // Parsing serves as a test here: `ec` is set when the host is a name and clear when it is
        // a literal address, which SNI does not allow.
        asio::ip::make_address(m_url.host, ec);
        // Names go out by SNI; addresses are checked all the same.
        if (ec && !SSL_set_tlsext_host_name(handle, m_url.host.c_str()))
            return Fail("TLS",
                        {static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()});
        // Has to be installed before the handshake starts. It is called for the certificates of
        // the chain, and the host is compared with the server's own, at depth 0.
        ws.next_layer().set_verify_callback([check = ssl::host_name_verification(m_url.host)](
                                                bool preverified, ssl::verify_context& ctx) {
            if (check(preverified, ctx))
                return true;
            // A chain that verified but names another host: say so in the error.
            X509_STORE_CTX* store = ctx.native_handle();
            // An error found earlier in the chain keeps its own code. The code set here is what
            // SSL_get_verify_result returns in the handshake handler below.
            if (preverified && X509_STORE_CTX_get_error_depth(store) == 0)
                X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
            return false;
        });
        ws.next_layer().async_handshake(ssl::stream_base::client, [this, &ws](beast::error_code e) {
            if (e) {
                // The error of the handshake itself says little about a refused certificate, so
                // the verification result is added. It is X509_V_OK when the handshake failed for
                // another reason, and then nothing is added.
                const long verify = SSL_get_verify_result(ws.next_layer().native_handle());
                std::string what = "TLS handshake with " + m_url.host + " failed: " + e.message();
                if (verify != X509_V_OK)
                    what += " (" + std::string(X509_verify_cert_error_string(verify)) + ")";
                Report({TransportEvent::Kind::Failed, std::move(what), 0});
                return;
            }
            beast::get_lowest_layer(ws).expires_never();
            Upgrade(ws);
        });
    }

    template <typename Socket>
    void Upgrade(Socket& ws) {
        // Turns off Nagle's algorithm, so small frames are not held back to be joined with later
        // ones.
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
        ws.read_message_max(kMaxIncomingBytes);
        // The upgrade is bounded by the socket's own deadline: with the WebSocket layer's
        // handshake timeout, a server that hangs up (a TLS server spoken to in plain text, say)
        // would be reported only when that timeout ends, not when it happens.
        beast::get_lowest_layer(ws).expires_after(kUpgradeTimeout);
        ws.async_handshake(
            m_url.host + ":" + m_url.port, m_url.path, [this, &ws](beast::error_code e) {
                // Left in place, the upgrade's deadline would go on running against the open
                // connection and cut it. The suggested client settings have no idle limit, so a
                // quiet connection stays up.
                beast::get_lowest_layer(ws).expires_never();
                // The closing handshake keeps the WebSocket layer's timeout.
                ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                OnHandshake(e);
            });
    }

    void OnHandshake(beast::error_code ec) {
        if (ec && !m_url.tls && (ec == beast::http::error::end_of_stream || ec == asio::error::eof))
            return Fail("handshake (the server hung up; if it speaks TLS, its address is wss://)",
                        ec);
        if (ec)
            return Fail("handshake", ec);
        // A Send made in answer to Opened is posted, so it runs after this handler and finds the
        // flag set.
        m_open = true;
        Report({TransportEvent::Kind::Opened, {}, 0});
        ReadNext();
        if (!m_queue.empty() && !m_writing)
            WriteNext();
    }

    // Keeps one read pending while the connection is open; Beast answers pings and notices a close
    // frame as part of reading. Each message becomes one Frame event, and the first error ends the
    // loop with the single Closed event.
    void ReadNext() {
        WithSocket([this](auto& ws) {
            ws.async_read(m_buffer, [this, &ws](beast::error_code ec, std::size_t) {
                if (ec) {
                    m_open = false;
                    // A close timer left running would keep run() busy, and the destructor
                    // waiting, for the rest of its second.
                    m_closeTimer.cancel();
                    // A close frame may have arrived even when the link broke right after it.
                    int code = ws.reason().code;
                    std::string reason =
                        code != 0 ? std::string(ws.reason().reason.c_str()) : ec.message();
                    Report({TransportEvent::Kind::Closed, std::move(reason), code});
                    return;
                }
                Report({TransportEvent::Kind::Frame, beast::buffers_to_string(m_buffer.data()), 0});
                // async_read appends to the buffer, so without this the next Frame would begin
                // with the bytes of this one.
                m_buffer.consume(m_buffer.size());
                ReadNext();
            });
        });
    }

    // Needs a non-empty queue and no write under way.
    void WriteNext() {
        m_writing = true;
        WithSocket([this](auto& ws) {
            ws.text(true);
            // The write refers to the string's memory without copying it, so the frame stays at
            // the front until the handler pops it. Appending to a deque leaves references to its
            // elements valid, so Send may add frames meanwhile.
            ws.async_write(asio::buffer(m_queue.front()),
                           [this](beast::error_code ec, std::size_t) {
                               m_queue.pop_front();
                               m_writing = false;
                               if (ec)
                                   return;  // the read side reports the broken link
                               if (!m_queue.empty() && m_open && !m_closing)
                                   WriteNext();
                           });
        });
    }

    // Held by reference: the inbox must outlive the transport, whose thread pushes into it until
    // the destructor has joined.
    TransportInbox& m_inbox;
    std::uint64_t m_generation;
    WebSocketUrl m_url;
    // Declared before the resolver, stream and timer that are built on it, so that it is destroyed
    // after them.
    asio::io_context m_io;
    tcp::resolver m_resolver;
    std::optional<ssl::context> m_tls;  // wss:// only
    std::variant<std::monostate, PlainSocket, TlsSocket> m_ws;
    asio::steady_timer m_closeTimer;
    beast::flat_buffer m_buffer;
    // The queue and the three flags after it are used in handlers of m_io alone, which run on
    // m_thread, so they need no lock.
    std::deque<std::string> m_queue;
    bool m_writing = false;
    bool m_open = false;
    bool m_closing = false;
    std::atomic<bool> m_closeRequested{false};
    std::thread m_thread;
};

}  // namespace

std::optional<WebSocketUrl> ParseWebSocketUrl(const std::string& url) {
    WebSocketUrl out;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        rest = url.substr(6);
        out.tls = true;
    } else {
        return std::nullopt;
    }
    std::size_t slash = rest.find('/');
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string authority = rest.substr(0, slash);
    // Searched from the end because an IPv6 host has colons of its own. A missing colon, an empty
    // host or an empty port is refused below.
    std::size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == authority.size()) {
        return std::nullopt;
    }
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
    // The brackets only set an IPv6 address apart from the port; the resolver and make_address
    // take it without them.
    if (out.host.front() == '[' && out.host.back() == ']') {
        out.host = out.host.substr(1, out.host.size() - 2);
    }
    for (char c : out.port) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return out;
}

// Has the signature of TransportFactory, so it can be passed as one. Nothing connects until Open
// is called on the result.
std::unique_ptr<ClientTransport> MakeWebSocketTransport(TransportInbox& inbox,
                                                        std::uint64_t generation) {
    return std::make_unique<WebSocketTransport>(inbox, generation);
}

std::unique_ptr<ProtocolClient> MakeWebSocketMultiplayer() {
    return std::make_unique<ProtocolClient>(MakeWebSocketTransport);
}

}  // namespace fs
