/*
 * Answers the operator's HTTP requests on one io_context. Listen binds the port and starts Accept,
 * which keeps one accept pending and hands each socket to an Exchange of its own. The Exchange
 * reads a request, has Answer build the response from the handlers, writes it and shuts the socket
 * down; the callbacks' shared pointers keep it alive meanwhile. The OpsHttp must outlive its
 * exchanges, which refer to its handlers.
 */
#include "server/OpsHttp.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <memory>

namespace fs::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Set once, before the read, so reading the request and writing the answer share these five
// seconds.
constexpr auto kDeadline = std::chrono::seconds(5);
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

// One connection: read one request, answer it, close.
class Exchange : public std::enable_shared_from_this<Exchange> {
  public:
    Exchange(tcp::socket socket, const OpsHttp::Handlers& handlers)
        : m_stream(std::move(socket)), m_handlers(handlers) {}

    // Needs the object to be owned by a shared_ptr already, or shared_from_this throws.
    void Start() {
        m_parser.header_limit(kMaxHeaderBytes);
        // A request that carries a body fails the read, as does one whose header is too long.
        m_parser.body_limit(0);
        m_stream.expires_after(kDeadline);
        http::async_read(m_stream, m_buffer, m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             // After an error or timeout no answer is sent: the last reference
                             // goes with this callback, and the socket closes.
                             if (!ec)
                                 self->Answer();
                         });
    }

  private:
    // The path is checked before the method, so a POST to /metrics gets 405 but a POST to an
    // unknown path 404. The whole target is compared, query string included.
    void Answer() {
        const auto& request = m_parser.get();
        m_response.version(request.version());
        m_response.keep_alive(false);
        m_response.set(http::field::content_type, "text/plain; charset=utf-8");
        const std::string target(request.target());
        if (target != "/metrics" && target != "/healthz") {
            m_response.result(http::status::not_found);
            m_response.body() = "not found\n";
        } else if (request.method() != http::verb::get && request.method() != http::verb::head) {
            m_response.result(http::status::method_not_allowed);
            m_response.body() = "GET only\n";
        } else if (target == "/metrics") {
            m_response.result(http::status::ok);
            m_response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            m_response.body() = m_handlers.metrics();
        } else {
            // An empty reason gives 200 and "serving"; "draining" gives 503 with that word as the
            // body.
            const std::string why = m_handlers.notServing();
            m_response.result(why.empty() ? http::status::ok : http::status::service_unavailable);
            m_response.body() = (why.empty() ? std::string("serving") : why) + "\n";
        }
        if (request.method() == http::verb::head)
            m_response.body().clear();
        // Sets the length header from the body, so it has to follow the last change to the body.
        m_response.prepare_payload();
        http::async_write(m_stream, m_response,
                          [self = shared_from_this()](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                          });
    }

    beast::tcp_stream m_stream;
    const OpsHttp::Handlers& m_handlers;
    beast::flat_buffer m_buffer;
    http::request_parser<http::empty_body> m_parser;
    http::response<http::string_body> m_response;
};

}  // namespace

OpsHttp::OpsHttp(asio::io_context& io, Handlers handlers)
    : m_io(io), m_handlers(std::move(handlers)), m_acceptor(io), m_retry(io) {}

// Takes a numeric address only, as make_address does not resolve names. Each step runs only if the
// one before succeeded, so the error reported is the first.
bool OpsHttp::Listen(const std::string& host, unsigned short port, std::string& error) {
    boost::system::error_code ec;
    tcp::endpoint at(asio::ip::make_address(host, ec), port);
    if (ec) {
        error = "not an address: " + host;
        return false;
    }
    m_acceptor.open(at.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(at, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen for metrics on " + host + ":" + std::to_string(port) + ": " +
                ec.message();
        return false;
    }
    // Asked of the socket because port 0 lets the system choose.
    m_port = m_acceptor.local_endpoint().port();
    Accept();
    return true;
}

void OpsHttp::Accept() {
    m_acceptor.async_accept(m_io, [this](boost::system::error_code ec, tcp::socket socket) {
        // The is_open check covers an accept that had succeeded but whose callback was still
        // queued when the acceptor closed.
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors or a transient failure: try again shortly, never spin.
            m_retry.expires_after(std::chrono::milliseconds(100));
            m_retry.async_wait([this](boost::system::error_code e) {
                if (!e && m_acceptor.is_open())
                    Accept();
            });
            return;
        }
        std::make_shared<Exchange>(std::move(socket), m_handlers)->Start();
        Accept();
    });
}

// The work is posted so that the acceptor and timer are touched on m_io, where their callbacks
// run. Closing aborts the pending accept and cancelling ends a retry wait, so neither keeps m_io
// busy; exchanges already started run on to their end.
void OpsHttp::Close() {
    asio::post(m_io, [this] {
        boost::system::error_code ec;
        m_acceptor.close(ec);
        m_retry.cancel();
    });
}

}  // namespace fs::server
