// The account service of foursets-server under load: sign-ins per second at the configured
// Argon2id cost, profile writes per second and their latency with 1,000 signed-in connections,
// and the server's memory per connection. Starts the server itself on 127.0.0.1, with the
// per-connection message rate and the connections per address lifted so that it measures the
// service, not the limiters.
//
//   bench_accounts [--pwhash-ops N] [--pwhash-mem MiB] [--connections N] [--rounds N]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AccountBenchPeer.h"
#include "ServerChild.h"
#include "protocol/AccountCodec.h"
#include "protocol/Codec.h"

namespace {

namespace p = fs::protocol;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The server as a child process, its listening port read from its first line.
using Server = ServerChild;
using Peer = AccountBenchPeer;

// With an even count this takes the upper of the two middle values: for 20 rounds, v[10], the 11th
// smallest.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Sorts the caller's vector in place, so the order of the samples is lost; a second call on the
// same vector finds it already sorted.
double Percentile(std::vector<double>& v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    // Kept as text because they are handed on to the server's command line unchanged. They apply
    // to the sign-in part only.
    std::string ops = "2", mem = "64";
    int connections = 1000, rounds = 20, signinThreads = 8;
    double signinSeconds = 5;
    // Options are read in pairs. A last option without a value is ignored: after "--rounds 5
    // --connections" there are still 1000 connections.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--pwhash-ops")
            ops = argv[i + 1];
        else if (a == "--pwhash-mem")
            mem = argv[i + 1];
        else if (a == "--connections")
            connections = std::atoi(argv[i + 1]);
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
    }
    // Each connection takes a descriptor here and another in the server. The soft limit is raised
    // to the hard one before the servers are started, as a child process inherits it.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    const std::string dir = "/tmp/bench-accounts-" + std::to_string(getpid());
    std::system(("mkdir -p " + dir).c_str());
    const std::string password = "bench password";

    // 1. Sign-ins per second at the configured cost, from several connections at once.
    {
        Server server(FOURSETS_SERVER_PATH, {"--accounts", dir + "/a.sqlite", "--pwhash-ops", ops,
                                             "--pwhash-mem", mem, "--hashing-per-address",
                                             "1000000", "--rate", "1000000", "--burst", "1000000"});
        asio::io_context io;
        Peer(io, server.port).Ask(p::SignUp{1, "bench", password});
        std::atomic<long> done{0};
        std::vector<std::thread> threads;
        // Taken before the threads start, so their connecting and greeting count as part of the
        // measured time.
        const auto start = Clock::now();
        for (int t = 0; t < signinThreads; ++t) {
            threads.emplace_back([&] {
                asio::io_context own;
                Peer peer(own, server.port);
                // Looked at between answers only, so a sign-in begun just before the end still
                // completes and counts; the rate below therefore divides by the time up to the
                // last join, not by signinSeconds.
                while (Since(start) < signinSeconds) {
                    if (std::holds_alternative<p::SignedIn>(
                            peer.Ask(p::SignIn{1, "bench", password})))
                        ++done;
                }
            });
        }
        for (auto& t : threads)
            t.join();
        std::printf("sign-ins per second (Argon2id ops %s, %s MiB, %d connections): %.1f\n",
                    ops.c_str(), mem.c_str(), signinThreads, done / Since(start));
    }

    // 2. Writes with many signed-in connections, one account each (the cheapest hash cost, so
    // that signing them all up is quick; writes do not hash).
    Server server(FOURSETS_SERVER_PATH,
                  {"--accounts", dir + "/b.sqlite", "--pwhash-ops", "1", "--pwhash-mem", "1",
                   "--account-workers", "4", "--rate", "1000000", "--burst", "1000000",
                   "--max-connections-per-address", std::to_string(connections + 16)});
    // The first server was killed at the end of its block, so it takes no CPU time from this one.
    const int threadsN = 8;
    const long rssStart = server.RssKiB();
    // Declared before `peers` and so destroyed after it: the sockets must not outlive the
    // io_context they were made with.
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<std::vector<std::unique_ptr<Peer>>> peers(threadsN);
    for (int t = 0; t < threadsN; ++t)
        ios.push_back(std::make_unique<asio::io_context>());
    // Dealt out in turn, so 1000 connections give each of the 8 threads 125. From here on a thread
    // touches only the peers of its own index, which is why they need no lock.
    for (int i = 0; i < connections; ++i)
        peers[i % threadsN].push_back(std::make_unique<Peer>(*ios[i % threadsN], server.port));
    usleep(200000);
    const long rssConnected = server.RssKiB();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadsN; ++t) {
            threads.emplace_back([&, t] {
                // Thread and position make each name unique, such as acct2x4 for the fifth
                // connection of thread 2. Signing up on the connection itself leaves each one with
                // an account of its own for the writes.
                for (std::size_t i = 0; i < peers[t].size(); ++i)
                    peers[t][i]->Ask(p::SignUp{
                        1, "acct" + std::to_string(t) + "x" + std::to_string(i), password});
            });
        }
        for (auto& th : threads)
            th.join();
    }
    usleep(200000);
    const long rssSignedIn = server.RssKiB();

    // One rate per round, but the latencies of all rounds together: 20 rounds of 1000 connections
    // give 20,000 samples.
    std::vector<double> rates;
    std::vector<double> latencies;
    for (int r = 0; r < rounds; ++r) {
        // One vector per thread, merged after the joins, so recording a latency needs no lock.
        std::vector<std::vector<double>> lat(threadsN);
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (int t = 0; t < threadsN; ++t) {
            threads.emplace_back([&, t] {
                std::vector<Clock::time_point> sent;
                // Every write of the thread is sent before any answer is read, so the server gets
                // the whole round at once and a latency includes the wait behind the other writes.
                for (auto& peer : peers[t]) {
                    p::WriteProfile w;
                    w.rid = 1;
                    w.key = "COIN";
                    w.add = true;
                    w.value = 1.0;
                    sent.push_back(Clock::now());
                    peer->Send(p::EncodeAccount(w));
                }
                // Answers are read in the order of sending, which keeps sent[i] matched to its
                // peer. An answer that arrived while the thread waited for an earlier peer is
                // timed only when it is read: if peer 0 answers after 6 ms and peer 1 after 2 ms,
                // both are recorded as about 6 ms.
                for (std::size_t i = 0; i < peers[t].size(); ++i) {
                    peers[t][i]->Answer();
                    lat[t].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - sent[i]).count());
                }
            });
        }
        for (auto& th : threads)
            th.join();
        // One write per connection and round: 1000 answered in 0.05 s make 20,000 a second.
        rates.push_back(connections / Since(start));
        for (auto& l : lat)
            latencies.insert(latencies.end(), l.begin(), l.end());
        usleep(25000);  // under the per-connection message rate
    }
    std::printf(
        "profile writes per second, %d signed-in connections, all writing at once: "
        "median of %d rounds %.0f\n",
        connections, rounds, Median(rates));
    std::printf("write latency ms: median %.2f, p99 %.2f\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.99));
    // Differences between the three readings, shared out over the connections: growth from 30,000
    // to 46,000 KiB with 1000 of them is 16.0 KiB each. All were taken before the first write, so
    // memory used by the writes is not in them.
    std::printf(
        "server memory: %ld KiB idle, +%.1f KiB per connection, +%.1f KiB more per "
        "signed-in connection\n",
        rssStart, double(rssConnected - rssStart) / connections,
        double(rssSignedIn - rssConnected) / connections);
    // The second server still runs and has its database open; Linux lets open files be unlinked.
    // It is killed on return, after the peers and their io_contexts are gone.
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
