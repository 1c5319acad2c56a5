// Idle drops of clients that answer every ping: N WebSocket clients (each on its own thread,
// answering pings as they read) greet a server started with a short idle time and wait
// silently; prints how many the server dropped within the run.
// Usage: bench_idle_drops [SERVER] [CLIENTS] [SECONDS] [IDLE]   (defaults: built server, 40,
// 600, 2)
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ServerChild.h"
#include "protocol/Codec.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace p = fs::protocol;

using Server = ServerChild;

// Greets, then reads until the server ends the connection or `seconds` pass; whether it was
// dropped, and the pings it answered.
bool Dropped(int port, double seconds, int& pings) {
    asio::io_context io;
    websocket::stream<asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                    static_cast<unsigned short>(port)));
    ws.handshake("127.0.0.1", "/");
    ws.write(asio::buffer(p::MakeJsonCodec()->Encode(p::ClientMessage{p::Hello{"foursets", "1"}})));
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping)
            ++pings;
    });
    bool dropped = false, timedOut = false;
    beast::flat_buffer buffer;
    std::function<void()> readNext = [&] {
        ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
            if (ec) {
                dropped = !timedOut;
                return;
            }
            buffer.consume(buffer.size());
            readNext();
        });
    };
    readNext();
    asio::steady_timer end(io, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
    end.async_wait([&](beast::error_code) {
        timedOut = true;
        beast::error_code ignored;
        ws.next_layer().close(ignored);
    });
    io.run();
    return dropped;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : FOURSETS_SERVER_PATH;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 40;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 600;
    const std::string idle = argc > 4 ? argv[4] : "2";
    Server server(path, {"--idle-timeout", idle, "--max-connections-per-address", "1000"});
    std::atomic<int> dropped{0}, pings{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            int answered = 0;
            if (Dropped(server.port, seconds, answered))
                ++dropped;
            pings += answered;
        });
    }
    for (auto& t : threads)
        t.join();
    std::printf(
        "idle drops of ping-answering clients: %d of %d over %.0f s at idle %s s "
        "(%d pings answered)\n",
        dropped.load(), clients, seconds, idle.c_str(), pings.load());
    return 0;
}
