#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <string>

namespace fs::server {

// The operator's HTTP port: GET /metrics (the Prometheus text format) and GET /healthz (200
// "serving", or 503 with the reason the node is not serving). One request per connection, a
// small header, a deadline; anything else is 404 or 405.
class OpsHttp {
  public:
    struct Handlers {
        std::function<std::string()> metrics;
        // Empty while serving; otherwise why not ("draining", "cluster unreachable").
        std::function<std::string()> notServing;
    };
    OpsHttp(boost::asio::io_context& io, Handlers handlers);

    // Binds and listens on host:port (0: a free one); false with `error` otherwise.
    bool Listen(const std::string& host, unsigned short port, std::string& error);
    unsigned short port() const { return m_port; }
    void Close();

  private:
    void Accept();

    boost::asio::io_context& m_io;
    Handlers m_handlers;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    unsigned short m_port = 0;
};

}  // namespace fs::server
