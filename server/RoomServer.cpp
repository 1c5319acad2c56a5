/*
 * Accepts connections, admits them against a total and a per-address limit, and shuts down at once
 * or by draining. Listen sets the limit on connections and starts a chain in which each accept
 * leads to the next; an admitted session is started on its own executor and leaves through
 * Unregister. The mutex guards the session table, the address counts and the stopping flag, while
 * the handshake and trim counters are atomics. The table holds weak references, so it keeps no
 * session alive.
 */
#include "server/RoomServer.h"

#include <malloc.h>

#include <sys/resource.h>

#include <cassert>

#include <openssl/ssl.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <iostream>

#include "server/Serial.h"
#include "server/Session.h"

namespace fs::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// Longer than the default closeTimeoutSeconds of 2, so that sessions can time out by themselves
// first.
constexpr auto kGracePeriod = std::chrono::seconds(3);
}

RoomServer::RoomServer(asio::io_context& io, ServerConfig config)
    : RoomServer(std::vector<asio::io_context*>{&io}, std::move(config)) {}

// The initialisers run in the order of the members in the class: at(0) throws on an empty vector
// before the placement sees it. The retry timer shares the acceptor's strand, so their handlers do
// not overlap.
RoomServer::RoomServer(std::vector<asio::io_context*> contexts, ServerConfig config)
    : m_contexts(std::move(contexts)),
      m_io(*m_contexts.at(0)),
      m_config(std::move(config)),
      m_codec(protocol::MakeJsonCodec()),
      m_placement(m_contexts),
      m_directory(m_config.limits, m_config.maxRoomsPerAddress, &m_metrics),
      m_passwords(m_config.passwordDelaySeconds, m_config.passwordMaxDelaySeconds),
      m_acceptor(asio::make_strand(m_io)),
      m_retry(m_acceptor.get_executor()),
      m_grace(m_io),
      m_drainTimer(m_io) {
    m_directory.accounts = m_config.accounts;
}

RoomServer::~RoomServer() = default;

bool RoomServer::LoadTls(std::string& error) {
    if (m_config.tlsCertFile.empty() && m_config.tlsKeyFile.empty())
        return true;
    if (m_config.tlsCertFile.empty() || m_config.tlsKeyFile.empty()) {
        error = "TLS needs both a certificate and a key";
        return false;
    }
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    tls->use_certificate_chain_file(m_config.tlsCertFile, ec);
    if (ec) {
        error = "cannot use the TLS certificate " + m_config.tlsCertFile + ": " + ec.message();
        return false;
    }
    tls->use_private_key_file(m_config.tlsKeyFile, asio::ssl::context::pem, ec);
    if (ec) {
        error = "cannot use the TLS key " + m_config.tlsKeyFile + ": " + ec.message();
        return false;
    }
    // A connection keeps no read or write buffer of its own while it has nothing buffered.
    SSL_CTX_set_mode(tls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    if (SSL_CTX_check_private_key(tls->native_handle()) != 1) {
        error = "the TLS key " + m_config.tlsKeyFile + " does not match the certificate";
        return false;
    }
    // Stored only after every step has succeeded; until then tls() stays null.
    m_tls = std::move(tls);
    return true;
}

bool RoomServer::Listen(std::string& error) {
    if (!LoadTls(error))
        return false;
    boost::system::error_code ec;
    tcp::endpoint at(asio::ip::make_address(m_config.host, ec), m_config.port);
    if (ec) {
        error = "not an address: " + m_config.host;
        return false;
    }
    m_acceptor.open(at.protocol(), ec);
    // Each step runs only if the one before it succeeded, so ec still holds the first error when
    // it is reported below.
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(at, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + m_config.host + ":" + std::to_string(m_config.port) + ": " +
                ec.message();
        return false;
    }
    // Asked of the socket because port 0 lets the system choose the port.
    m_endpoint = m_acceptor.local_endpoint();
    rlimit rl{};
    const std::size_t files =
        getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? rl.rlim_cur : 1 << 20;
    // With a soft limit of 1024 and a reserve of 64 this gives 960. A limit no higher than the
    // reserve gives 0, which refuses every connection, where the unsigned subtraction would wrap
    // to a huge number.
    m_maxConnections = files > m_config.descriptorReserve ? files - m_config.descriptorReserve : 0;
    Accept();
    return true;
}

void RoomServer::Accept() {
    // Chosen before the accept, because the new socket is created on this io_context's executor.
    asio::io_context& next = *m_contexts[m_nextContext];
    m_acceptor.async_accept(
        SerialExecutor(next), [this, &next](boost::system::error_code ec, tcp::socket socket) {
            // The open check also catches an accept that had completed before the close ran;
            // either way the chain ends here.
            if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
                return;
            if (ec) {
                // Out of descriptors or a transient failure: try again shortly,
                // never spin.
                m_retry.expires_after(std::chrono::milliseconds(50));
                m_retry.async_wait([this](boost::system::error_code e) {
                    if (!e && m_acceptor.is_open())
                        Accept();
                });
                return;
            }
            // Moves on only after a successful accept, so a failed one is retried for the same
            // io_context. With three of them the turns go 0, 1, 2, 0.
            m_nextContext = (m_nextContext + 1) % m_contexts.size();
            auto session = std::make_shared<Session>(std::move(socket), *this, next);
            // Refused connections are closed at once, with the session. The
            // session starts on its own executor.
            if (Register(session)) {
                asio::post(session->executor(), [session] { session->Start(); });
            }
            Accept();
        });
}

void RoomServer::Stop() {
    // Stop may be called from any thread, so the acceptor and its retry timer are touched only on
    // their strand.
    asio::post(m_acceptor.get_executor(), [this] {
        boost::system::error_code ec;
        m_acceptor.close(ec);
        m_retry.cancel();
    });
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(m_mutex);
        // A second call finds the flag set and leaves the sessions and the grace timer alone.
        if (m_stopping)
            return;
        m_stopping = true;
        m_drainTimer.cancel();
        m_directory.StopTimers();
        // Runs with m_mutex held, so the callback must not call anything that locks it, such as
        // sessionCount or Stop.
        if (m_onStop)
            m_onStop();
        for (auto& [ptr, entry] : m_sessions) {
            if (auto s = entry.session.lock())
                sessions.push_back(std::move(s));
        }
        // Without sessions no timer is armed, since a pending wait would keep the io_context
        // running for the whole grace period.
        if (!m_sessions.empty()) {
            // Clients that do not answer the close are cut off after the grace period.
            m_grace.expires_after(kGracePeriod);
            m_grace.async_wait([this](boost::system::error_code ec) {
                // Unregister cancels this wait when the last session goes, so the io_contexts are
                // stopped only if the time ran out.
                if (!ec) {
                    for (asio::io_context* io : m_contexts)
                        io->stop();
                }
            });
        }
    }
    // Done after the lock is released, because a session that finishes calls Unregister, which
    // takes the same mutex.
    for (auto& s : sessions)
        s->Shutdown();
}

void RoomServer::Drain(double seconds) {
    // Only the first call counts; a later one does not change the deadline.
    if (m_draining.exchange(true))
        return;
    asio::post(m_acceptor.get_executor(), [this] {
        boost::system::error_code ec;
        m_acceptor.close(ec);
        m_retry.cancel();
    });
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    asio::post(m_io, [this, until] { WatchDrain(until); });
}

void RoomServer::WatchDrain(std::chrono::steady_clock::time_point until) {
    // The deadline is a fixed point in time handed from check to check, so re-arming the timer
    // does not extend it. The end of the last room may be noticed some 200 ms late.
    if (m_directory.size() == 0 || std::chrono::steady_clock::now() >= until)
        return Stop();
    // Rooms end on their own executors; the directory is looked at a few times a second.
    m_drainTimer.expires_after(std::chrono::milliseconds(200));
    m_drainTimer.async_wait([this, until](boost::system::error_code ec) {
        if (!ec)
            WatchDrain(until);
    });
}

bool RoomServer::TakeHandshake() {
    std::size_t now = m_handshakes.load();
    do {
        // A failed exchange reloads now, so the limit is tested again before each attempt. With a
        // limit of 256 and 255 taken, two threads may both read 255; one stores 256, the other
        // then sees 256 and is refused.
        if (now >= m_config.maxTlsHandshakes)
            return false;
    } while (!m_handshakes.compare_exchange_weak(now, now + 1));
    return true;
}

void RoomServer::GiveHandshake() {
    [[maybe_unused]] const std::size_t before = m_handshakes.fetch_sub(1);
    // A place given back without being taken would wrap the unsigned count.
    assert(before > 0);
}

std::size_t RoomServer::sessionCount() {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

bool RoomServer::Register(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_sessions.size() >= m_maxConnections) {
        m_metrics.Refused(m_stopping ? "shutdown" : "server_connections");
        return false;
    }
    std::size_t& fromAddress = m_byAddress[session->address()];
    if (fromAddress >= m_config.maxConnectionsPerAddress) {
        // The lookup above creates an entry of zero for a new address; with a limit of 0 it is
        // removed again, so refused addresses do not fill the map.
        if (fromAddress == 0)
            m_byAddress.erase(session->address());
        m_metrics.Refused("address_connections");
        return false;
    }
    ++fromAddress;
    m_metrics.Add(Metrics::kConnectionsAccepted);
    // The address is kept in the entry so that Unregister can find its count from the pointer
    // alone.
    m_sessions.emplace(session.get(), Entry{session, session->address()});
    return true;
}

void RoomServer::Unregister(const Session* session) {
    std::size_t live = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sessions.find(session);
        // A session that was refused or has already been removed is not in the table, so its
        // counts are not lowered.
        if (it == m_sessions.end())
            return;
        auto count = m_byAddress.find(it->second.address);
        if (count != m_byAddress.end() && --count->second == 0)
            m_byAddress.erase(count);
        m_sessions.erase(it);
        m_metrics.Add(Metrics::kConnectionsClosed);
        if (m_stopping && m_sessions.empty())
            m_grace.cancel();
        live = m_sessions.size();
    }
    // Called outside the lock, so a trim does not hold up new connections.
    TrimAfterWave(live);
}

void RoomServer::TrimAfterWave(std::size_t live) {
    // The allocator keeps what a wave of connections freed (their TLS engines and buffers
    // most of all) for later use; it is given back to the system once at least kTrimWave
    // connections, and at least half as many as are still open, have gone since the last
    // time, or the last one has gone.
    constexpr std::size_t kTrimWave = 64;
    const std::size_t gone = m_goneSinceTrim.fetch_add(1) + 1;
    // With 100 still open the 64th close trims, as 128 is not below 100; with 200 open it takes
    // 100 closes. The exchange comes last so that the flag is set only when a trim is due; set
    // earlier, it would stay true after a return and block every later trim.
    if ((gone < kTrimWave && live > 0) || gone * 2 < live || m_trimming.exchange(true))
        return;
    // Reset before the trim, so connections that close during it count towards the next one.
    m_goneSinceTrim = 0;
    malloc_trim(0);
    m_trimming = false;
}

}  // namespace fs::server
