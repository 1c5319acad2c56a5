// foursets-server as a program: its command line, its listening line, signals, and the
// connections it drops on its own (idle, too slow to read).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "net/ChildServer.h"
#include "net/Harness.h"
#include "platform/net/WebSocketTransport.h"
#include "protocol/Codec.h"
#include "server/RawClient.h"

namespace fs::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Runs the server with `args` to its end; its exit status and everything it printed.
std::pair<int, std::string> RunToEnd(const std::string& args) {
    std::string command = ServerPath() + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    int status = pclose(pipe);
    return {WEXITSTATUS(status), out};
}

// A WebSocket peer that reads only when told to.
class RawPeer {
  public:
    // With `receiveBuffer`, the socket's receive buffer is set to that many bytes first (so
    // that a peer reading slowly holds back the server's writes soon).
    explicit RawPeer(int port, int receiveBuffer = 0) : m_ws(m_io) {
        if (receiveBuffer > 0) {
            m_ws.next_layer().open(tcp::v4());
            m_ws.next_layer().set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
            m_ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                    static_cast<unsigned short>(port)));
        } else {
            tcp::resolver resolver(m_io);
            asio::connect(m_ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        }
        m_ws.handshake("127.0.0.1", "/");
    }
    void Send(const protocol::ClientMessage& m) { m_ws.write(asio::buffer(m_codec->Encode(m))); }
    protocol::ServerMessage Read() {
        beast::flat_buffer buffer;
        m_ws.read(buffer);
        auto decoded = m_codec->DecodeServer(beast::buffers_to_string(buffer.data()));
        EXPECT_TRUE(decoded.ok()) << decoded.error;
        return decoded.ok() ? *decoded.message : protocol::ServerMessage{protocol::LeftRoom{}};
    }
    // Reads the raw bytes that arrive (answering nothing) until the server closes the
    // connection or `seconds` pass; whether it closed.
    bool ClosedByServerWithin(double seconds, std::size_t& bytes) {
        int fd = m_ws.next_layer().native_handle();
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buf[512];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return true;
            bytes += static_cast<std::size_t>(n);
            m_received.append(buf, static_cast<std::size_t>(n));
        }
    }
    // The raw bytes ClosedByServerWithin read.
    const std::string& received() const { return m_received; }
    // Reads the raw bytes a little at a time, pausing between reads, until the server closes
    // the connection or `stop` is set.
    void ReadSlowly(const std::atomic<bool>& stop) {
        int fd = m_ws.next_layer().native_handle();
        while (!stop) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 50) < 0)
                return;
            if (pfd.revents == 0)
                continue;
            char buf[1024];
            if (::read(fd, buf, sizeof buf) <= 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Reads messages until one of type T comes (true) or the connection ends (false).
    template <typename T>
    bool ReadUntil() {
        while (true) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            m_ws.read(buffer, ec);
            if (ec)
                return false;
            auto decoded = m_codec->DecodeServer(beast::buffers_to_string(buffer.data()));
            if (decoded.ok() && std::holds_alternative<T>(*decoded.message))
                return true;
        }
    }

  private:
    asio::io_context m_io;
    websocket::stream<tcp::socket> m_ws;
    std::unique_ptr<protocol::Codec> m_codec = protocol::MakeJsonCodec();
    std::string m_received;
};

class ChildBackend final : public Backend {
  public:
    explicit ChildBackend(ChildServer& child) : m_child(child) {}
    std::unique_ptr<ProtocolClient> MakeClient() override { return MakeWebSocketMultiplayer(); }
    std::string url() const override { return m_child.url(); }
    void Stop() override { m_child.Signal(SIGTERM); }
    bool EndedCleanly() override { return m_child.WaitExit(15) == 0; }

  private:
    ChildServer& m_child;
};

TEST(ServerProgram, PrintsOneListeningLineAndExitsCleanlyOnSigint) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({}, error)) << error;
    EXPECT_TRUE(
        std::regex_match(server.firstLine(), std::regex(R"(listening on 127\.0\.0\.1:\d+)")))
        << server.firstLine();
    EXPECT_GT(server.port(), 0);
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitExit(15), 0);
    EXPECT_EQ(server.RestOfOutput(), "");
}

TEST(ServerProgram, BadArgumentsGiveOneErrorLineAndStatusTwo) {
    // The last: a joiner's snapshot and buffered calls could outgrow its queue.
    for (const char* args : {"--port notaport", "--rate 0", "--no-such-option", "--threads 0",
                             "--max-queued-bytes 65536", "--tls-cert /dev/null",
                             "--tls-key /no/such/key --tls-cert /dev/null"}) {
        auto [status, out] = RunToEnd(args);
        EXPECT_EQ(status, 2) << args;
        EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    auto [status, out] = RunToEnd("--help");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("--max-buffered-calls"), std::string::npos);
}

TEST(ServerProgram, AnIdleConnectionIsPingedThenDropped) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--idle-timeout", "0.4"}, error)) << error;
    RawPeer peer(server.port());
    std::size_t bytes = 0;
    EXPECT_TRUE(peer.ClosedByServerWithin(20, bytes));
    EXPECT_GT(bytes, 0u) << "a ping comes before the drop";
    // It was told why: an error, then a close frame with the code as its reason (2 bytes
    // of status, then the reason, at the end of what came).
    const std::string reason = "idle_timeout";
    ASSERT_GT(peer.received().size(), reason.size());
    EXPECT_EQ(peer.received().substr(peer.received().size() - reason.size()), reason);
    EXPECT_NE(peer.received().find("\"code\":\"idle_timeout\""), std::string::npos);
}

TEST(ServerProgram, ClientsThatAnswerPingsAreNeverDroppedAsIdle) {
    // A short idle time gives many pings, each a chance for the timers to fall badly.
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--idle-timeout", "1"}, error)) << error;
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_FALSE(clients.back()->Greet().empty());
    }
    std::atomic<int> dropped{0};
    std::vector<std::thread> threads;
    for (auto& client : clients) {
        threads.emplace_back([&, c = client.get()] {
            if (!c->AnswerPings(16, 120))
                ++dropped;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(dropped.load(), 0);
}

TEST(ServerProgram, AClientThatDoesNotReadIsDroppedAndTheRoomGoesOn) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start(
        {"--max-queued-bytes", "65536", "--max-room-props-bytes", "8192",
         "--max-player-props-bytes", "4096", "--max-buffered-bytes", "8192", "--max-list-bytes",
         "8192", "--rate", "100000", "--burst", "100000", "--relay-rate", "1e9"},
        error))
        << error;
    RawPeer slow(server.port());
    slow.Send(protocol::Hello{"foursets", "1", protocol::kProtocolVersion});
    ASSERT_TRUE(std::holds_alternative<protocol::Welcome>(slow.Read()));
    protocol::CreateRoom create;
    create.room = "slow";
    slow.Send(create);
    ASSERT_TRUE(std::holds_alternative<protocol::JoinedRoom>(slow.Read()));
    // From here on the slow peer reads nothing.

    ChildBackend backend(server);
    Clients clients(backend);
    TestClient& fast = clients.Connected();
    TestClient& mate = clients.Connected();
    for (TestClient* c : {&fast, &mate}) {
        c->mp->JoinRoom("slow");
        ASSERT_TRUE(clients.PumpUntil([&] { return c->mp->CurrentRoom() != nullptr; }));
    }
    // A quarter of the queue: a call the mate has already read still counts in its queue
    // until the server sees that write complete, so the mate may hold two at once.
    const std::string payload(16 * 1024, 'p');
    int sent = 0;
    ASSERT_TRUE(clients.PumpUntil(
        [&] {
            if (fast.rec.Saw("master:2"))
                return true;
            // The mate reads, but its queue is as small as the slow peer's: the next call
            // waits for it to take the last one, so only the peer that reads nothing overflows.
            if (sent < 2000 && mate.rec.calls.size() == static_cast<std::size_t>(sent)) {
                fast.mp->Call("Big", {payload}, RpcTarget::Others);
                ++sent;
            }
            return false;
        },
        60));
    EXPECT_TRUE(fast.rec.Saw("left:1"));
    EXPECT_TRUE(fast.mp->IsMasterClient());
    fast.mp->Call("After", {std::string("x")}, RpcTarget::AllViaServer);
    ASSERT_TRUE(clients.PumpUntil([&] { return !mate.rec.CallsOf("After").empty(); }))
        << "mate " << (mate.rec.disconnected ? "cut off: " + mate.rec.detail : "connected")
        << ", fast " << (fast.rec.disconnected ? "cut off: " + fast.rec.detail : "connected")
        << ", fast saw After " << fast.rec.CallsOf("After").size() << ", calls sent " << sent
        << ", mate's calls " << mate.rec.calls.size();
}

TEST(ServerProgram, SlowReadersCutOffInTheMiddleOfAWriteLeaveTheServerSound) {
    // Several I/O threads; each slow reader gets frames meant for it alone (not shared with
    // other members), so the frame being written when its queue overflows is freed unless the
    // session keeps it alive until the write completes. The sanitizers of this build end the
    // server on any use after free.
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start(
        {"--threads", "4", "--max-queued-bytes", "65536", "--max-room-props-bytes", "8192",
         "--max-player-props-bytes", "4096", "--max-buffered-bytes", "8192", "--max-list-bytes",
         "8192", "--rate", "100000", "--burst", "100000", "--relay-rate", "1e9"},
        error))
        << error;
    constexpr int kRooms = 6;
    std::vector<std::unique_ptr<RawPeer>> slow;
    std::vector<std::unique_ptr<RawPeer>> senders;
    const protocol::Hello hello{"foursets", "1", protocol::kProtocolVersion};
    for (int r = 0; r < kRooms; ++r) {
        slow.push_back(std::make_unique<RawPeer>(server.port(), 4096));
        slow.back()->Send(hello);
        ASSERT_TRUE(std::holds_alternative<protocol::Welcome>(slow.back()->Read()));
        protocol::CreateRoom create;
        create.room = "slow-" + std::to_string(r);
        slow.back()->Send(create);
        ASSERT_TRUE(std::holds_alternative<protocol::JoinedRoom>(slow.back()->Read()));
        senders.push_back(std::make_unique<RawPeer>(server.port()));
        senders.back()->Send(hello);
        ASSERT_TRUE(senders.back()->ReadUntil<protocol::Welcome>());
        senders.back()->Send(protocol::JoinRoom{create.room, "", {}});
        ASSERT_TRUE(senders.back()->ReadUntil<protocol::JoinedRoom>());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (auto& peer : slow)
        readers.emplace_back([&, p = peer.get()] { p->ReadSlowly(stop); });
    std::vector<std::thread> writers;
    std::atomic<int> cutOff{0};
    for (auto& peer : senders) {
        writers.emplace_back([&, p = peer.get()] {
            const protocol::Call call{
                "Big", {std::string(16 * 1024, 'b')}, protocol::Target::Actor, 1};
            for (int i = 0; i < 600; ++i)
                p->Send(call);
            if (p->ReadUntil<protocol::MasterSwitched>())
                ++cutOff;
        });
    }
    for (auto& t : writers)
        t.join();
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(cutOff.load(), kRooms) << "every slow reader was dropped and its room went on";

    // The server still serves: a new room relays a call. Once its clients have gone it stops
    // cleanly, with nothing leaked.
    {
        RawPeer a(server.port());
        RawPeer b(server.port());
        a.Send(hello);
        b.Send(hello);
        ASSERT_TRUE(a.ReadUntil<protocol::Welcome>());
        ASSERT_TRUE(b.ReadUntil<protocol::Welcome>());
        protocol::CreateRoom create;
        create.room = "after";
        a.Send(create);
        ASSERT_TRUE(a.ReadUntil<protocol::JoinedRoom>());
        b.Send(protocol::JoinRoom{"after", "", {}});
        ASSERT_TRUE(b.ReadUntil<protocol::JoinedRoom>());
        b.Send(protocol::Call{"After", {std::string("x")}, protocol::Target::Others, 0});
        EXPECT_TRUE(a.ReadUntil<protocol::Rpc>());
    }
    slow.clear();
    senders.clear();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(15), 0);
}

}  // namespace
}  // namespace fs::testing
