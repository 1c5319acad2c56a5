// foursets-server: the room server of the online game.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/Secrets.h"
#include "server/IoPool.h"
#include "server/OpsHttp.h"
#include "server/RoomServer.h"
#include "server/accounts/AccountService.h"
#include "server/cluster/AccountBus.h"
#include "server/cluster/ClusterNode.h"

namespace {

// Taken when --accounts is given without a value; without the option no account store is opened at
// all.
constexpr const char* kDefaultAccountsFile = "foursets-accounts.sqlite";

// Raises the open-file limit to the hard limit: every connection is a descriptor.
void RaiseFileLimit() {
    rlimit rl{};
    // Only the soft limit moves, up to the hard one, which a process may do without privileges:
    // with a soft limit of 1024 and a hard one of 4096 it becomes 4096. A failure of either call
    // is ignored, and the server then runs with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

}  // namespace

// Sets the server up in a fixed order: options, checks, accounts, room server, cluster, metrics,
// signals, and then pool.Run, which blocks until shutdown. The exit status is 2 for bad options, 1
// when the accounts cannot be opened or a port cannot be listened on, and 0 after help or a normal
// end. Locals are destroyed in reverse order of declaration, and several objects hold plain
// pointers or references to earlier ones, so moving a declaration can leave one dangling.
int main(int argc, char** argv) {
    fs::server::ServerConfig config;
    // A reference into config, so the options bound to it below fill the same object that the
    // RoomServer receives.
    fs::protocol::Limits& limits = config.limits;
    CLI::App app{"foursets-server: lobby, rooms and remote calls of the online game"};
    app.set_config("--config", "",
                   "read options from this INI or TOML file (names as the long "
                   "options without the dashes); the command line wins");
    // An unknown key in the options file is a parse error, so a misspelt name stops the start
    // instead of being ignored.
    app.allow_config_extras(false);
    std::string metricsHost = "127.0.0.1";
    // Zero does not mean off: it asks for a free port. Whether metrics are served at all depends
    // on the option having been given, see metricsOption.
    unsigned short metricsPort = 0;
    double drainSeconds = 0;
    app.add_option("--host", config.host, "address to listen on")->capture_default_str();
    app.add_option("--port", config.port, "port to listen on; 0 takes a free one")
        ->capture_default_str();
    app.add_option("--app-id", config.appId, "the application id clients must send")
        ->capture_default_str();
    app.add_option("--app-version", config.appVersion, "the application version clients must send")
        ->capture_default_str();
    app.add_option("--threads", config.threads, "I/O threads")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    // From 256 bytes to 16 MiB (16 << 20 = 16777216).
    app.add_option("--max-message-bytes", limits.maxMessageBytes, "largest incoming message")
        ->check(CLI::Range(std::size_t{256}, std::size_t{16} << 20))
        ->capture_default_str();
    app.add_option("--rate", limits.messagesPerSecond, "messages per second per connection")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    // The lower bound of 1 leaves room for one whole message in a burst.
    app.add_option("--burst", limits.messageBurst, "messages a connection may send at once")
        ->check(CLI::Range(1.0, 1e9))
        ->capture_default_str();
    // This option has no range of its own at parsing; CheckLimits sees the finished limits as a
    // whole afterwards.
    app.add_option("--max-rooms", limits.maxRooms, "rooms in the server")->capture_default_str();
    app.add_option("--max-name-bytes", limits.maxNameBytes,
                   "longest room, lobby, player, method or property name")
        ->check(CLI::Range(std::size_t{1}, std::size_t{4096}))
        ->capture_default_str();
    app.add_option("--max-value-bytes", limits.maxValueBytes, "largest property value")
        ->capture_default_str();
    app.add_option("--max-properties", limits.maxProperties, "properties of a room or a player")
        ->capture_default_str();
    app.add_option("--max-buffered-calls", limits.maxBufferedCalls, "buffered calls kept by a room")
        ->capture_default_str();
    app.add_option("--max-listed-rooms", limits.maxListedRooms, "entries of one room list")
        ->capture_default_str();
    app.add_option("--max-queued-bytes", limits.maxQueuedBytes,
                   "outgoing bytes queued for a client before it is dropped")
        ->capture_default_str();
    app.add_option("--idle-timeout", limits.idleTimeoutSeconds,
                   "seconds without traffic before a client is pinged and then dropped")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_option("--max-room-props-bytes", limits.maxRoomPropsBytes,
                   "encoded bytes of all properties of one room")
        ->capture_default_str();
    app.add_option("--max-player-props-bytes", limits.maxPlayerPropsBytes,
                   "encoded bytes of all properties of one player")
        ->capture_default_str();
    app.add_option("--max-buffered-bytes", limits.maxBufferedBytes,
                   "encoded bytes of the buffered calls one room keeps")
        ->capture_default_str();
    app.add_option("--max-listed-bytes", limits.maxListedBytes,
                   "encoded bytes of the listed properties of one room in a room list")
        ->capture_default_str();
    app.add_option("--max-list-bytes", limits.maxListBytes, "encoded bytes of one room list")
        ->capture_default_str();
    app.add_option("--list-rate", limits.listsPerSecond, "room lists per second per connection")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--list-burst", limits.listBurst, "room lists a connection may ask at once")
        ->check(CLI::Range(1.0, 1e9))
        ->capture_default_str();
    app.add_option("--relay-rate", limits.relayBytesPerSecond,
                   "encoded bytes a second one member may have relayed to its room")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--relay-burst", limits.relayBurstBytes,
                   "encoded bytes one member may have relayed at once")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--hello-timeout", config.helloTimeoutSeconds,
                   "seconds from connecting to hello before the connection is cut")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    app.add_option("--frame-timeout", config.frameTimeoutSeconds,
                   "seconds a message may take from its first frame to its last")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    app.add_option("--close-timeout", config.closeTimeoutSeconds,
                   "seconds a client has to answer the server's close")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    app.add_option("--descriptor-reserve", config.descriptorReserve,
                   "open-file descriptors never used for connections")
        ->capture_default_str();
    app.add_option("--max-tls-handshakes", config.maxTlsHandshakes,
                   "wss:// connections in their TLS handshake at once; more are closed at once")
        ->check(CLI::PositiveNumber);
    app.add_option("--max-connections-per-address", config.maxConnectionsPerAddress,
                   "connections from one IP address")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--max-rooms-per-address", config.maxRoomsPerAddress,
                   "rooms created from one IP address")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--password-delay", config.passwordDelaySeconds,
                   "seconds the next join waits after a wrong password (doubling each time)")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_option("--password-max-delay", config.passwordMaxDelaySeconds,
                   "longest wait after wrong passwords")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_flag("--server-run", config.serverRun,
                 "offer server-run rooms: the server is their master, seats survive a drop");
    app.add_option("--rejoin-seconds", limits.rejoinSeconds,
                   "seconds a dropped member's seat in a server-run room is held")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    // The scale turns game time into real time by division, so its range stays above zero. At 10,
    // a wait of 20 game seconds lasts 2 real ones.
    app.add_option("--match-time-scale", limits.matchTimeScale,
                   "game seconds per real second of the matches of server-run rooms (tests and "
                   "demos; the devices run theirs at the same scale)")
        ->check(CLI::Range(0.01, 50.0))
        ->capture_default_str();
    // The option object is kept because the port value cannot tell "not given" from "any free
    // port"; count() can.
    CLI::Option* metricsOption =
        app.add_option("--metrics-port", metricsPort,
                       "serve /metrics and /healthz over HTTP on this port (0: a free one)");
    app.add_option("--metrics-host", metricsHost, "address of the metrics port")
        ->capture_default_str();
    app.add_option("--drain-seconds", drainSeconds,
                   "on SIGTERM, seconds running rooms may go on before the server closes")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    fs::server::accounts::AccountConfig accounts;
    // The cost is kept in bytes but asked for in MiB: 67108864 bytes show as 64. The value is
    // shifted back after parsing, and only when accounts are in use.
    unsigned long long pwhashMemMiB = accounts.cost.memBytes >> 20;
    // The value may be left out, which gives three cases: count() of 0 means no accounts, a count
    // with an empty path means the default file, and otherwise the path or URI is taken as given.
    CLI::Option* accountsOption =
        app.add_option("--accounts", accounts.path,
                       "keep accounts in this SQLite file (created when missing) or in the "
                       "PostgreSQL database of a postgresql://USER@HOST:PORT/DB URI; given without "
                       "either: " +
                           std::string(kDefaultAccountsFile) + " in the working directory")
            ->expected(0, 1);
    app.add_option("--pwhash-ops", accounts.cost.ops, "Argon2id passes of a password hash")
        ->check(CLI::Range(1ull, 1000ull))
        ->capture_default_str();
    app.add_option("--pwhash-mem", pwhashMemMiB, "Argon2id memory of a password hash, MiB")
        ->check(CLI::Range(1ull, 4096ull))
        ->capture_default_str();
    // The longest lifetime is 3650 days of 86400 seconds, about ten years.
    app.add_option("--token-seconds", accounts.tokenSeconds, "lifetime of a session token, seconds")
        ->check(CLI::Range(1.0, 3650.0 * 86400))
        ->capture_default_str();
    app.add_option("--signin-delay", accounts.failedSignInDelay,
                   "seconds a wrong password waits before it is answered")
        ->check(CLI::Range(0.0, 60.0))
        ->capture_default_str();
    app.add_option("--guess-delay", accounts.guessDelay,
                   "seconds a wrong password makes the next attempt from its address (and on its "
                   "account) wait, doubling with each further one; 0: no waits")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_option("--guess-max-delay", accounts.guessMaxDelay,
                   "longest wait that wrong passwords make")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_option("--signin-window", accounts.guessForgetSeconds,
                   "seconds after its last wrong password that an address or account forgets them")
        ->check(CLI::Range(1.0, 86400.0 * 30))
        ->capture_default_str();
    app.add_option("--hashing-per-address", accounts.hashingPerAddress,
                   "sign-ups, sign-ins and password changes of one address hashing or waiting")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--account-workers", accounts.workers, "threads that hash passwords")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    auto* tlsCert = app.add_option("--tls-cert", config.tlsCertFile,
                                   "PEM certificate chain: serve wss:// (with --tls-key)")
                        ->check(CLI::ExistingFile);
    auto* tlsKey = app.add_option("--tls-key", config.tlsKeyFile, "PEM private key of --tls-cert")
                       ->check(CLI::ExistingFile);
    // Each needs the other, so after parsing either both files are set or neither is. The default
    // public URL relies on this when it looks at the certificate alone.
    tlsCert->needs(tlsKey);
    tlsKey->needs(tlsCert);
    std::string clusterUrl;
    std::string publicUrl;
    double clusterExpiry = 3;
    app.add_option("--cluster", clusterUrl,
                   "join the cluster of nodes sharing the lobby in this Redis (redis://HOST:PORT)");
    app.add_option("--public-url", publicUrl,
                   "where clients reach this node, for redirects from the other nodes (ws:// or "
                   "wss://; default: the address it listens on)");
    app.add_option("--cluster-expiry", clusterExpiry,
                   "seconds after its last beat (one every third of it) that a silent node's "
                   "rooms leave the lobby")
        ->check(CLI::Range(0.3, 3600.0))
        ->capture_default_str();
    // CallForHelp derives from ParseError, so it has to be caught first; otherwise asking for help
    // would end as an error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    // An empty text means the limits are acceptable. This runs after parsing, when values from the
    // command line and from the options file are both in place, and before anything is opened.
    if (auto problem = fs::protocol::CheckLimits(limits); !problem.empty()) {
        std::cerr << "error: " << problem << "\n";
        return 2;
    }
    // Also the switch for everything below that concerns the cluster: it holds a value only when
    // --cluster was given and parsed.
    std::optional<fs::server::cluster::RedisAddress> redis;
    if (!clusterUrl.empty()) {
        std::string problem;
        redis = fs::server::cluster::ParseRedisUrl(clusterUrl, problem);
        if (!redis) {
            std::cerr << "error: --cluster: " << problem << "\n";
            return 2;
        }
        // rfind with position 0 can match only at the start, so this is a prefix test. It looks at
        // nothing beyond the scheme, which must be in lower case.
        if (!publicUrl.empty() && publicUrl.rfind("ws://", 0) != 0 &&
            publicUrl.rfind("wss://", 0) != 0) {
            std::cerr << "error: --public-url: not a ws:// or wss:// URL: " << publicUrl << "\n";
            return 2;
        }
    } else if (!publicUrl.empty()) {
        // The URL is used only by the cluster node, so giving it alone is refused instead of
        // silently having no effect.
        std::cerr << "error: --public-url needs --cluster\n";
        return 2;
    }

    // Done before the accounts and the listening socket are opened, so the higher limit already
    // holds for them.
    RaiseFileLimit();
    // Declared before the pool and the server so that it is destroyed after them; the server
    // reaches it through the plain pointer in config.
    std::unique_ptr<fs::server::accounts::AccountService> accountService;
    // Null until the server exists, since the account service is opened first. The callbacks below
    // capture the variable itself and not its value, so they start to count once it is set near
    // the end of main; what they are told earlier is dropped.
    fs::server::Metrics* metrics = nullptr;
    // Shared by both log functions, so that lines from account and cluster code do not interleave
    // and each is flushed as a whole.
    std::mutex logMutex;
    if (accountsOption->count() > 0) {
        if (accounts.path.empty())
            accounts.path = kDefaultAccountsFile;
        accounts.cost.memBytes = static_cast<std::size_t>(pwhashMemMiB) << 20;
        // Account data gets the same size limit for a value as room and player properties.
        accounts.maxValueBytes = limits.maxValueBytes;
        accounts.timed = [&metrics](double seconds) {
            if (metrics)
                metrics->AccountRequest(seconds);
        };
        accounts.storeError = [&metrics] {
            if (metrics)
                metrics->BackendError("postgresql");
        };
        accounts.log = [&logMutex](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        std::string error;
        accountService = fs::server::accounts::AccountService::Open(accounts, error);
        // A null result comes with its reason in error. Accounts that were asked for but cannot be
        // opened end the start; the server does not go on without them.
        if (!accountService) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        // Has to be set before the RoomServer is constructed from config. The pointer does not own
        // the service.
        config.accounts = accountService.get();
        // A store that can only be read is no reason to stop, only to warn. The location is
        // printed in its redacted form because a database URI can carry credentials.
        if (accountService->readOnly()) {
            std::cerr << "warning: the accounts database "
                      << fs::server::accounts::RedactedLocation(accounts.path)
                      << " can only be read: sign-ups, sign-ins and every change are refused "
                         "(internal) until it can be written\n";
        }
    }
    // Nothing is run on these contexts until pool.Run, so all the wiring below happens on the main
    // thread. The metrics server and the signals share the first context.
    fs::server::IoPool pool(config.threads);
    boost::asio::io_context& io = pool.first();
    fs::server::RoomServer server(pool.contexts(), config);
    std::string error;
    // Listening comes before the cluster setup because the default public URL needs the real
    // endpoint.
    if (!server.Listen(error)) {
        std::cerr << "error: " << error << "\n";
        return 1;
    }
    auto log = [&logMutex](const std::string& line) {
        std::lock_guard lock(logMutex);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    // Both are declared after the server, so they are destroyed before it; their error callbacks
    // hold a reference to it.
    std::unique_ptr<fs::server::cluster::ClusterNode> node;
    std::unique_ptr<fs::server::cluster::AccountBus> accountBus;
    // The bus and the cluster node use one id, so this process goes by the same name in both. It
    // is made anew at each start.
    const std::string nodeId = fs::protocol::NewUserId().substr(0, 16);
    if (redis && accountService && fs::server::accounts::IsPostgresLocation(accounts.path)) {
        // Accounts shared by the nodes: their changes reach the account's connections on
        // every node. (Each node's own SQLite file numbers its own accounts: nothing to tell.)
        fs::server::cluster::AccountBus::Options options;
        options.redis = *redis;
        options.nodeId = nodeId;
        // A plain pointer that the callbacks can copy; the service outlives the bus, which is
        // declared later.
        auto* service = accountService.get();
        // A stale message makes the service catch up on that one account, while any other is
        // applied directly from the news it carries.
        options.heard = [service](const fs::server::cluster::AccountMessage& message) {
            if (message.stale)
                service->CatchUp(message.news.account);
            else
                service->Hear(message.news);
        };
        // Without an account named, the catch-up is not limited to a single one.
        options.caughtUp = [service] { service->CatchUp(); };
        options.onRedisError = [&server] { server.metrics().BackendError("redis"); };
        options.log = log;
        accountBus = std::make_unique<fs::server::cluster::AccountBus>(std::move(options));
        // The service now tells its changes through the bus, in addition to hearing those of the
        // other nodes from it.
        service->SetFanout(accountBus.get());
    }
    if (redis) {
        if (publicUrl.empty()) {
            // The scheme follows from whether TLS is served. The port comes from the endpoint and
            // not from config, because with --port 0 only the endpoint knows which one was taken.
            publicUrl = std::string(config.tlsCertFile.empty() ? "ws://" : "wss://") +
                        server.endpoint().address().to_string() + ":" +
                        std::to_string(server.endpoint().port());
        }
        fs::server::cluster::ClusterNode::Options options;
        options.redis = *redis;
        options.publicUrl = publicUrl;
        options.nodeId = nodeId;
        // Fractions of a millisecond are cut off. The default of 3 seconds gives an expiry of 3000
        // ms and a beat every 1000 ms, so a single late beat does not take the node's rooms out of
        // the lobby.
        options.expiry = std::chrono::milliseconds(static_cast<long long>(clusterExpiry * 1000));
        options.beat = options.expiry / 3;
        options.onRedisError = [&server] { server.metrics().BackendError("redis"); };
        options.log = log;
        node =
            std::make_unique<fs::server::cluster::ClusterNode>(std::move(options), server.codec());
        // Done before node->Start, so the server knows its cluster before the node begins its
        // work.
        server.SetCluster(node.get());
    }
    std::unique_ptr<fs::server::OpsHttp> ops;
    if (metricsOption->count() > 0) {
        ops = std::make_unique<fs::server::OpsHttp>(
            io,
            fs::server::OpsHttp::Handlers{[&server, &node] {
                                              // The first handler renders the metrics, the second
                                              // gives the health answer. Both capture node by
                                              // reference and test it, since it is null outside a
                                              // cluster.
                                              fs::server::Metrics::Gauges g;
                                              g.connections = server.sessionCount();
                                              g.rooms = server.directory().size();
                                              g.threadRooms = server.placement().Counts();
                                              g.draining = server.draining();
                                              g.serving = !g.draining;
                                              if (node) {
                                                  // Left unset without a cluster, so that "no cluster"
                                                  // and "cluster not reached" stay distinct. With one,
                                                  // the node counts as serving only while it is
                                                  // neither draining nor cut off.
                                                  g.clusterReached = node->Unreachable().empty();
                                                  g.serving = g.serving && *g.clusterReached;
                                              }
                                              return server.metrics().Render(g);
                                          },
                                          [&server, &node] {
                                              if (server.draining())
                                                  return std::string("draining");
                                              if (node) {
                                                  if (auto why = node->Unreachable(); !why.empty())
                                                      return "cluster unreachable: " + why;
                                              }
                                              // An empty text means healthy; any other text is the
                                              // reason why not. Draining is reported ahead of an
                                              // unreachable cluster.
                                              return std::string();
                                          }});
        if (!ops->Listen(metricsHost, metricsPort, error)) {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
    }
    metrics = &server.metrics();  // before any thread runs
    // SIGINT closes at once; SIGTERM drains first (for --drain-seconds; 0 closes at once).
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // A std::function so that the handler can pass itself to async_wait again. It is captured by
    // reference and lives in main, which stays in pool.Run for as long as the handler can be
    // called.
    std::function<void(const boost::system::error_code&, int)> onSignal =
        [&](const boost::system::error_code& ec, int signal) {
            // Set when the wait is cancelled during shutdown; returning without a new wait lets
            // the context run out of work.
            if (ec)
                return;
            // With --drain-seconds 60, the first SIGTERM starts the drain and waits for another
            // signal. A second SIGTERM finds the server draining and falls through to Stop, as
            // SIGINT does at any time.
            if (signal == SIGTERM && drainSeconds > 0 && !server.draining()) {
                std::printf("draining for at most %g s\n", drainSeconds);
                std::fflush(stdout);
                server.Drain(drainSeconds);
                if (node)
                    node->Withdraw();          // its rooms leave the lobby now
                signals.async_wait(onSignal);  // a second signal closes at once
                return;
            }
            server.Stop();
        };
    signals.async_wait(onSignal);
    // Stop runs on the first io_context, like the signals: nothing may keep it busy after.
    server.SetOnStop([&ops, &signals] {
        boost::system::error_code ignored;
        signals.cancel(ignored);
        if (ops)
            ops->Close();
    });
    std::printf("listening on %s:%u\n", server.endpoint().address().to_string().c_str(),
                static_cast<unsigned>(server.endpoint().port()));
    if (ops)
        std::printf("metrics on %s:%u\n", metricsHost.c_str(), static_cast<unsigned>(ops->port()));
    // Flushed so that a process reading this output through a pipe learns the chosen ports at
    // once.
    std::fflush(stdout);
    if (node)
        node->Start();
    if (accountBus)
        accountBus->Start();

    // Blocks until the contexts have no work left. What follows is shutdown, done in the main
    // thread after the rooms have ended.
    pool.Run();
    if (node)
        node->Leave();  // once every room has ended: the names and the node's key go
    if (accountBus)
        accountBus->Stop();
    return 0;
}
