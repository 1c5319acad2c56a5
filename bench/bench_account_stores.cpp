// Sign-ins and profile writes a second with the accounts of foursets-server in a SQLite file
// against a PostgreSQL database, both durable (SQLite synchronous=FULL; PostgreSQL with fsync
// and synchronous commits, started by the bench in a folder of its own). The two servers run
// side by side and take turns, round by round, so that both see the same machine; the bench
// prints each round, the medians and the ratio PostgreSQL / SQLite. Passwords are hashed at the
// cheapest cost, so that a sign-in measures the store's work (a session written, the account
// read) rather than Argon2id.
//
// Whatever ends it early (a server or a connection failing, SIGINT, SIGTERM), it kills its
// servers, stops its PostgreSQL and removes its folders before it exits with 1.
//
//   bench_account_stores [--rounds N] [--seconds S] [--connections N] [--writes N]
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AccountBenchPeer.h"
#include "ServerChild.h"
#include "support/PostgresProcess.h"

namespace {

namespace p = fs::protocol;
using Clock = std::chrono::steady_clock;
using Peer = AccountBenchPeer;

constexpr const char* kPassword = "bench password";
constexpr int kThreads = 8;

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The servers running, for the signal watcher: a signal kills them, so that every connection
// to them fails and the bench unwinds (its folders and PostgreSQL go on the way out).
std::atomic<pid_t> g_servers[2] = {-1, -1};
std::atomic<bool> g_stopping{false};

void ThrowIfStopping() {
    if (g_stopping)
        throw std::runtime_error("stopped by a signal");
}

// Runs `body(t)` on kThreads threads and waits for them; the first exception of one is thrown
// again here, once every thread has ended.
template <typename Body>
void OnThreads(Body body) {
    std::vector<std::thread> threads;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                body(t);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    if (failure)
        std::rethrow_exception(failure);
}

// A folder of the bench's own, removed with everything in it when this goes.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(std::filesystem::path p) : path(std::move(p)) {
        std::filesystem::create_directories(path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One server with its signed-in writers.
struct Target {
    std::string name;
    std::unique_ptr<ServerChild> server;
    std::vector<std::unique_ptr<boost::asio::io_context>> ios;
    std::vector<std::vector<std::unique_ptr<Peer>>> writers;  // per thread
    std::vector<double> signIns, writes;

    Target(std::string n, const std::string& accounts, int connections) : name(std::move(n)) {
        // The limiters are lifted so that the store is measured.
        const std::pair<std::string, std::string> options[] = {
            {"--accounts", accounts},
            {"--pwhash-ops", "1"},
            {"--pwhash-mem", "1"},
            {"--signin-delay", "0"},
            {"--guess-delay", "0"},
            {"--hashing-per-address", "100000"},
            {"--account-workers", "4"},
            {"--rate", "1000000"},
            {"--burst", "1000000"},
            {"--max-connections-per-address", std::to_string(connections + 64)}};
        std::vector<std::string> args;
        for (const auto& [option, value] : options) {
            args.push_back(option);
            args.push_back(value);
        }
        server = std::make_unique<ServerChild>(FOURSETS_SERVER_PATH, args);
        for (auto& slot : g_servers) {
            pid_t none = -1;
            if (slot.compare_exchange_strong(none, server->pid))
                break;
        }
        ThrowIfStopping();
        boost::asio::io_context io;
        Peer(io, server->port).Ask(p::SignUp{1, "bench", kPassword});
        writers.resize(kThreads);
        for (int t = 0; t < kThreads; ++t)
            ios.push_back(std::make_unique<boost::asio::io_context>());
        for (int i = 0; i < connections; ++i) {
            auto peer = std::make_unique<Peer>(*ios[i % kThreads], server->port);
            peer->Ask(p::SignUp{1, "writer" + std::to_string(i), kPassword});
            writers[i % kThreads].push_back(std::move(peer));
        }
    }

    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        for (auto& slot : g_servers) {
            pid_t mine = server ? server->pid : -1;
            slot.compare_exchange_strong(mine, -1);
        }
    }

    // Sign-ins a second from kThreads connections for `seconds`.
    double SignIns(double seconds) {
        std::atomic<long> done{0};
        const auto start = Clock::now();
        OnThreads([&](int) {
            boost::asio::io_context own;
            Peer peer(own, server->port);
            while (Since(start) < seconds) {
                if (std::holds_alternative<p::SignedIn>(peer.Ask(p::SignIn{1, "bench", kPassword})))
                    ++done;
            }
        });
        return done / Since(start);
    }

    // Profile writes a second: every writer sends `each` coin additions at once, and the time
    // runs until the last answer.
    double Writes(int each, std::int64_t& op) {
        const std::int64_t first = op;
        op += each;
        const auto start = Clock::now();
        std::atomic<long> done{0};
        OnThreads([&](int t) {
            for (auto& peer : writers[t]) {
                for (int k = 0; k < each; ++k) {
                    p::WriteProfile w;
                    w.rid = 1;
                    w.key = "COIN";
                    w.add = true;
                    w.value = 1.0;
                    w.device = "bench";
                    w.op = first + k;
                    peer->Send(p::EncodeAccount(p::AccountRequest{w}));
                }
            }
            for (auto& peer : writers[t]) {
                for (int k = 0; k < each; ++k) {
                    if (std::holds_alternative<p::ProfileWritten>(peer->Answer()))
                        ++done;
                }
            }
        });
        return done / Since(start);
    }
};

// The bench itself; throws when something fails on the way.
int Run(int rounds, int connections, int each, double seconds) {
    fs::testing::PostgresProcess postgres(/*durable=*/true);
    std::string error;
    if (!postgres.Start(error) || !postgres.CreateDatabase("bench", error))
        throw std::runtime_error("cannot start PostgreSQL: " + error);
    ThrowIfStopping();
    const TempFolder dir(std::filesystem::temp_directory_path() /
                         ("bench-account-stores-" + std::to_string(getpid())));
    std::vector<std::unique_ptr<Target>> targets;
    targets.push_back(
        std::make_unique<Target>("sqlite", (dir.path / "accounts.sqlite").string(), connections));
    targets.push_back(std::make_unique<Target>("postgresql", postgres.Uri("bench"), connections));

    std::printf("%d rounds; sign-ins from %d connections for %.1f s; %d writers x %d writes\n",
                rounds, kThreads, seconds, connections, each);
    std::int64_t op = 1;
    for (int r = 0; r < rounds; ++r) {
        for (auto& t : targets) {
            t->signIns.push_back(t->SignIns(seconds));
            t->writes.push_back(t->Writes(each, op));
            ThrowIfStopping();
            std::printf("round %d %-10s sign-ins/s %8.1f  writes/s %8.1f\n", r + 1, t->name.c_str(),
                        t->signIns.back(), t->writes.back());
        }
    }
    const Target& sqlite = *targets[0];
    const Target& pg = *targets[1];
    for (const auto& t : targets) {
        std::printf("median %-10s sign-ins/s %8.1f  writes/s %8.1f\n", t->name.c_str(),
                    Median(t->signIns), Median(t->writes));
    }
    std::printf("ratio postgresql/sqlite: sign-ins %.2f, writes %.2f\n",
                Median(pg.signIns) / Median(sqlite.signIns),
                Median(pg.writes) / Median(sqlite.writes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7, connections = 200, each = 5;
    double seconds = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (a == "--connections")
            connections = std::atoi(argv[i + 1]);
        else if (a == "--writes")
            each = std::atoi(argv[i + 1]);
    }
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    // SIGINT and SIGTERM go to a watcher thread (every thread started after this inherits the
    // mask), which kills the servers so that the bench unwinds and cleans up.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int signal = 0;
        sigwait(&stops, &signal);
        g_stopping = true;
        for (auto& slot : g_servers) {
            if (pid_t pid = slot.load(); pid > 0)
                kill(pid, SIGKILL);
        }
    }).detach();
    try {
        return Run(rounds, connections, each, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_account_stores failed: %s\n", e.what());
        return 1;
    }
}
