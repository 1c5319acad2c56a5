// The time from a reconnect to the seat being back in play in a server-run room: a person
// whose connection dropped mid-hand connects again, sends its seat key, and has its seat's
// state (RPCRejoinState) in hand. Prints one JSON line with the median, minimum and maximum
// over the rounds, whole (TCP connect to state) and from the join alone.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ServerChild.h"
#include "protocol/Codec.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace p = fs::protocol;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Connection {
    asio::io_context io;
    beast::websocket::stream<tcp::socket> ws{io};
    std::unique_ptr<p::Codec> codec = p::MakeJsonCodec();
    std::string userId;

    explicit Connection(int port) {
        tcp::resolver resolver(io);
        asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        ws.next_layer().set_option(tcp::no_delay(true));
        ws.handshake("127.0.0.1", "/");
        Send(p::Hello{"foursets", "1", p::kProtocolVersion});
        userId = Until<p::Welcome>().userId;
    }
    void Send(const p::ClientMessage& m) {
        ws.text(true);
        ws.write(asio::buffer(codec->Encode(m)));
    }
    p::ServerMessage Read() {
        beast::flat_buffer in;
        ws.read(in);
        auto decoded = codec->DecodeServer(beast::buffers_to_string(in.data()));
        if (!decoded.ok())
            throw std::runtime_error("undecodable: " + decoded.error);
        return *decoded.message;
    }
    template <typename T>
    T Until() {
        for (;;) {
            p::ServerMessage m = Read();
            if (auto* t = std::get_if<T>(&m))
                return *t;
        }
    }
    p::Rpc Call(const std::string& method) {
        for (;;) {
            p::Rpc rpc = Until<p::Rpc>();
            if (rpc.method == method)
                return rpc;
        }
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ServerChild server(FOURSETS_SERVER_PATH, {"--server-run", "--rejoin-seconds", "600"});
    std::vector<double> whole;
    std::vector<double> join;
    for (int i = 0; i < rounds; ++i) {
        const std::string room = "rejoin-" + std::to_string(i);
        std::string key;
        {
            Connection first(server.port);
            p::CreateRoom create;
            create.room = room;
            create.lobby = "myLobby";
            create.options.serverRun = true;
            create.options.props = {{"KIND", std::string("CUSTOM")}, {"FEE", std::string("0")}};
            create.player.name = "person";
            first.Send(create);
            key = first.Until<p::JoinedRoom>().seatKey;
            first.Send(p::Call{"RPCFillBots", {room}, p::Target::Others, 0});
            first.Call("RPCStartRoom");  // dealt: the hand is under way
        }                                // the connection drops
        const auto start = Clock::now();
        Connection again(server.port);
        const auto joining = Clock::now();
        p::JoinRoom back{room, "", {"person", {}}};
        back.seatKey = key;
        again.Send(back);
        again.Call("RPCRejoinState");
        const auto done = Clock::now();
        whole.push_back(std::chrono::duration<double, std::milli>(done - start).count());
        join.push_back(std::chrono::duration<double, std::milli>(done - joining).count());
        again.Send(p::LeaveRoom{});
    }
    std::printf(
        "{\"rounds\": %d, \"reconnect_to_state_ms_median\": %.3f, \"min\": %.3f, \"max\": %.3f, "
        "\"join_to_state_ms_median\": %.3f}\n",
        rounds, Median(whole), *std::min_element(whole.begin(), whole.end()),
        *std::max_element(whole.begin(), whole.end()), Median(join));
    return 0;
}
