// The time from a reconnect to the seat being back in play in a server-run room: a person
// whose connection dropped mid-hand connects again, sends its seat key, and has its seat's
// state (RPCRejoinState) in hand. Prints one JSON line with the median, minimum and maximum
// over the rounds, whole (TCP connect to state) and from the join alone.
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RoomBenchPeer.h"
#include "ServerChild.h"
#include "protocol/Codec.h"

namespace {

namespace asio = boost::asio;
namespace p = fs::protocol;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ServerChild server(FOURSETS_SERVER_PATH, {"--server-run", "--rejoin-seconds", "600"});
    asio::io_context io;
    std::vector<double> whole;
    std::vector<double> join;
    for (int i = 0; i < rounds; ++i) {
        const std::string room = "rejoin-" + std::to_string(i);
        std::string key;
        {
            RoomBenchPeer first(io, server.port);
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
        RoomBenchPeer again(io, server.port);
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
