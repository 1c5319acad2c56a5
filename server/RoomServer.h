#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "protocol/Codec.h"
#include "server/Metrics.h"
#include "server/PasswordGuard.h"
#include "server/Room.h"
#include "server/RoomPlacement.h"
#include "server/ServerConfig.h"

namespace fs::server {

class Session;

// The room server: accepts WebSocket connections and runs the lobby and the rooms on one
// io_context that any number of threads may run, or spread over several io_contexts of one
// thread each (see IoPool): connections are handed to them in turn, and a room runs on the
// io_context that holds the fewest rooms when it is created (see RoomPlacement), its creator
// moved there first.
class RoomServer {
  public:
    RoomServer(boost::asio::io_context& io, ServerConfig config);
    // `contexts` (at least one) each run by one thread; the first also accepts.
    RoomServer(std::vector<boost::asio::io_context*> contexts, ServerConfig config);
    ~RoomServer();

    // Binds and listens; returns false (with `error`) when the address cannot be used.
    bool Listen(std::string& error);
    // The bound address, once listening.
    boost::asio::ip::tcp::endpoint endpoint() const { return m_endpoint; }
    // Stops accepting and closes every connection cleanly; the io_context then runs out of
    // work (at the latest after a grace period, when lingering sockets are cut). Any thread.
    void Stop();
    // Drains: stops accepting connections and taking new rooms and lists, then closes as Stop
    // does once every room has ended or `seconds` have passed. Any thread.
    void Drain(double seconds);
    // Called once when the server stops (before connections are closed); set before it runs.
    void SetOnStop(std::function<void()> onStop) { m_onStop = std::move(onStop); }
    bool draining() const { return m_draining.load(std::memory_order_relaxed); }
    Metrics& metrics() { return m_metrics; }

    const ServerConfig& config() const { return m_config; }
    const protocol::Limits& limits() const { return m_config.limits; }
    const protocol::Codec& codec() const { return *m_codec; }
    // The TLS context connections are served with; null for plain ws://.
    boost::asio::ssl::context* tls() const { return m_tls.get(); }
    // The io_context that accepts (and, with one io_context, runs everything).
    boost::asio::io_context& io() { return m_io; }
    Directory& directory() { return m_directory; }
    // Shares the lobby with the other nodes of `cluster` (before Listen); null: a server of its
    // own, the default.
    void SetCluster(Cluster* cluster) { m_directory.SetCluster(cluster); }
    Cluster* cluster() const { return m_directory.cluster(); }
    PasswordGuard& passwordGuard() { return m_passwords; }
    RoomPlacement& placement() { return m_placement; }
    std::size_t sessionCount();
    // A place among the TLS handshakes under way (config().maxTlsHandshakes of them); false
    // when all are taken. Each place taken is given back exactly once.
    bool TakeHandshake();
    void GiveHandshake();

    // --- used by sessions ---
    void Unregister(const Session* session);

  private:
    void Accept();
    void WatchDrain(std::chrono::steady_clock::time_point until);
    bool LoadTls(std::string& error);
    // Counts a new connection in; false when the server or its address holds the maximum.
    bool Register(const std::shared_ptr<Session>& session);
    // After a connection went, with `live` still open: returns freed memory to the system
    // after a wave of closes.
    void TrimAfterWave(std::size_t live);

    std::vector<boost::asio::io_context*> m_contexts;
    std::size_t m_nextContext = 0;  // the io_context of the next connection
    boost::asio::io_context& m_io;  // the first of m_contexts
    ServerConfig m_config;
    Metrics m_metrics;
    std::unique_ptr<protocol::Codec> m_codec;
    std::unique_ptr<boost::asio::ssl::context> m_tls;  // null: plain ws://
    RoomPlacement m_placement;  // before the directory, whose rooms hold places in it
    Directory m_directory;
    PasswordGuard m_passwords;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    boost::asio::steady_timer m_grace;
    boost::asio::steady_timer m_drainTimer;
    std::atomic<bool> m_draining{false};
    std::atomic<std::size_t> m_handshakes{0};
    std::atomic<std::size_t> m_goneSinceTrim{0};
    std::atomic<bool> m_trimming{false};
    std::function<void()> m_onStop;
    boost::asio::ip::tcp::endpoint m_endpoint;
    std::mutex m_mutex;
    struct Entry {
        std::weak_ptr<Session> session;
        std::string address;
    };
    std::unordered_map<const Session*, Entry> m_sessions;
    std::unordered_map<std::string, std::size_t> m_byAddress;
    std::size_t m_maxConnections = 0;  // the descriptors not kept in reserve
    bool m_stopping = false;
};

}  // namespace fs::server
