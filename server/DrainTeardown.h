// The TCP end of a WebSocket connection that has been closed: reads what the peer still sends
// until it closes its side, so that the socket is never closed over unread bytes.
#pragma once

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>

#include <array>
#include <memory>
#include <utility>

namespace fs::server {

namespace detail {

template <typename Handler>
struct Drain {
    Drain(boost::asio::ip::tcp::socket& s, boost::beast::role_type r, Handler h)
        : socket(s), role(r), handler(std::move(h)) {}
    boost::asio::ip::tcp::socket& socket;
    boost::beast::role_type role;
    Handler handler;
    std::array<char, 2048> buffer{};
};

template <typename Handler>
void DrainToEnd(std::unique_ptr<Drain<Handler>> drain) {
    boost::asio::ip::tcp::socket& socket = drain->socket;
    const auto into = boost::asio::buffer(drain->buffer);
    const auto executor =
        boost::asio::get_associated_executor(drain->handler, socket.get_executor());
    socket.async_read_some(
        into,
        boost::asio::bind_executor(
            executor, [drain = std::move(drain)](boost::beast::error_code ec, std::size_t) mutable {
                if (!ec)
                    return DrainToEnd(std::move(drain));
                if (ec == boost::asio::error::eof) {
                    ec = {};
                    if (drain->role == boost::beast::role_type::client)
                        drain->socket.shutdown(boost::asio::socket_base::shutdown_send, ec);
                }
                boost::beast::error_code ignored;
                drain->socket.close(ignored);
                Handler handler = std::move(drain->handler);
                drain.reset();
                handler(ec);
            }));
}

}  // namespace detail

// Ends the TCP connection under a WebSocket stream after its closing handshake (the
// WebSocket layer's teardown): a server shuts its sending down first, then every byte the
// peer sends is read and dropped until the peer closes its side, then the socket is closed and
// `handler(ec)` called. A socket closed over unread bytes would send a reset, and the peer's
// system could throw away what was sent to it last (the close frame and the error before it)
// before the peer reads it: a client whose over-large message was cut off would see its
// connection broken instead of closed with the reason. (Boost 1.74's own asynchronous
// teardown stops after its first read.) The WebSocket layer's close timeout bounds the wait:
// it closes the socket, which ends the read.
template <typename Handler>
void DrainTeardown(boost::beast::role_type role, boost::asio::ip::tcp::socket& socket,
                   Handler&& handler) {
    using H = std::decay_t<Handler>;
    auto drain = std::make_unique<detail::Drain<H>>(socket, role, std::forward<Handler>(handler));
    boost::beast::error_code ec;
    if (role == boost::beast::role_type::server)
        socket.shutdown(boost::asio::socket_base::shutdown_send, ec);
    // (A shutdown that failed leaves a socket the read below finds broken at once.)
    detail::DrainToEnd(std::move(drain));
}

}  // namespace fs::server
