// The account service under a flood of password hashing from one address: 30 connections of
// 127.0.0.2 sign in with the right password as fast as they are answered (a refused one asks
// again at once), while a bystander on 127.0.0.3 writes its profile and, now and then, signs
// in. Prints the sign-ins a second the server completes, the bystander's write latency (median,
// p99) and its sign-in latency (median), at the server's default Argon2id cost.
// Usage: bench_account_flood [SERVER] [SECONDS]   (default: the server built beside it, 15 s)
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ServerChild.h"
#include "protocol/AccountCodec.h"
#include "protocol/Codec.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace p = fs::protocol;
using Clock = std::chrono::steady_clock;

// Seconds as a fraction, on the steady clock, so a change of the wall clock during a run does not
// distort a measured time.
double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

using Server = ServerChild;

// A blocking connection that chooses the loopback address it comes from, which is how the flood
// and the bystander look like two different clients to the server.
class Peer {
  public:
    Peer(asio::io_context& io, int port, const std::string& from) : m_ws(io) {
        auto& s = m_ws.next_layer();
        s.open(asio::ip::tcp::v4());
        // Linux accepts any 127.x.x.x address as a local one; port 0 lets the kernel choose the
        // port. The bind has to come between open and connect, or the kernel would pick the source
        // address itself.
        s.bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
        s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                          static_cast<unsigned short>(port)));
        m_ws.handshake("127.0.0.1", "/");
        Send(p::MakeJsonCodec()->Encode(p::ClientMessage{p::Hello{"foursets", "1"}}));
        // The answer to the hello is read and dropped here, so that it is not waiting in front of
        // the first request's answer.
        beast::flat_buffer b;
        m_ws.read(b);
    }
    void Send(const std::string& frame) { m_ws.write(asio::buffer(frame)); }
    // Works with one request outstanding at a time: the next account message that is not a pushed
    // ProfileChanged is taken as the answer. Frames that do not decode are passed over, and a
    // refusal is returned like any other answer, so callers check the type they get.
    p::AccountReply Ask(const p::AccountRequest& r) {
        Send(p::EncodeAccount(r));
        while (true) {
            beast::flat_buffer b;
            m_ws.read(b);
            auto d = p::DecodeAccountReply(beast::buffers_to_string(b.data()));
            if (d && d->ok() && !std::holds_alternative<p::ProfileChanged>(*d->message))
                return *d->message;
        }
    }

  private:
    beast::websocket::stream<asio::ip::tcp::socket> m_ws;
};

// Sorts its own copy. With 150 values and q 0.99 the index is 148 (148.5 cut down), the 149th
// smallest; the min keeps q = 1 inside the vector.
double Quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : FOURSETS_SERVER_PATH;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 15;
    const std::string db = "/tmp/bench-flood-" + std::to_string(getpid()) + ".sqlite";
    std::remove(db.c_str());
    const std::string password = "bench password";
    double signInsPerSecond = 0;
    std::vector<double> writes, signIns;
    {
        // Only the message rate and the sign-in delay are lifted. The hash cost and the hashing
        // allowed per address are not passed, so the server's own settings for them are what the
        // flood meets.
        Server server(path, {"--accounts", db, "--rate", "1000000", "--burst", "1000000",
                             "--signin-delay", "0"});
        asio::io_context io;
        // This connection closes at the end of the statement; only the account is needed, as all
        // flood threads sign in to it.
        Peer(io, server.port, "127.0.0.2").Ask(p::SignUp{1, "flooder", password});
        Peer bystander(io, server.port, "127.0.0.3");
        bystander.Ask(p::SignUp{1, "bystander", password});

        std::atomic<bool> stop{false};
        std::atomic<long> done{0};
        std::vector<std::thread> flood;
        for (int i = 0; i < 30; ++i) {
            flood.emplace_back([&] {
                asio::io_context own;
                Peer peer(own, server.port, "127.0.0.2");
                while (!stop) {
                    // Only a completed sign-in counts; after any other answer the loop simply asks
                    // again.
                    if (std::holds_alternative<p::SignedIn>(
                            peer.Ask(p::SignIn{1, "flooder", password})))
                        ++done;
                }
            });
        }
        const auto start = Clock::now();
        int n = 0;
        while (Since(start) < seconds) {
            const auto t = Clock::now();
            p::WriteProfile w;
            w.rid = 1;
            w.key = "NICKNAME";
            w.value = std::string("bystander ") + std::to_string(++n);
            bystander.Ask(w);
            writes.push_back(Since(t) * 1000);
            // After the 20th, 40th, 60th write and so on; the write's own time is already
            // recorded, so the sign-in does not enter it.
            if (n % 20 == 0) {
                const auto s = Clock::now();
                bystander.Ask(p::SignIn{1, "bystander", password});
                signIns.push_back(Since(s) * 1000);
            }
        }
        // Divided by the time really gone by, since the last write or sign-in can run past
        // `seconds`.
        signInsPerSecond = done / Since(start);
        stop = true;
        for (auto& t : flood)
            t.detach();  // (they end with the server)
        std::printf("sign-ins per second under the flood: %.1f\n", signInsPerSecond);
        std::printf("bystander profile write ms: median %.1f p99 %.1f (%zu writes)\n",
                    Quantile(writes, 0.5), Quantile(writes, 0.99), writes.size());
        std::printf("bystander sign-in ms: median %.1f (%zu)\n", Quantile(signIns, 0.5),
                    signIns.size());
        // Needed because std::_Exit below does not flush stdio's buffers.
        std::fflush(stdout);
    }
    // The server is killed at the end of the block above, so SQLite's write-ahead log and
    // shared-memory files may still lie beside the database.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((db + suffix).c_str());
    std::_Exit(0);
}
