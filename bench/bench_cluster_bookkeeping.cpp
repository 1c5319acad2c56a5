// What being a node of a cluster costs a room server, seen by a client: the same creates and
// room lists asked, in turn, of a server alone and of a node of a three-node cluster sharing a
// redis-server this program starts (on a free port). The lobby holds the same rooms for both
// (all on the server alone; a third on each node), so both lists show the same rooms.
//
// A create is timed from create_room to joined_room; the room is left at once, so its name
// is released again. A list is timed from list_rooms to room_list, back to back (a node reads
// the other nodes' listings at most every 0.1 s) and spaced 0.15 s apart (each list of the
// node reads them). The server's CPU time (every thread, from /proc) and Redis's are taken over
// each batch. Prints one JSON line: medians over every operation (latencies) and over the
// rounds (CPU per operation), alone and in the cluster, and their differences.
//   bench_cluster_bookkeeping [--rooms N] [--creates N] [--lists N] [--fresh-lists N]
//                             [--rounds R]
// SERVER_CORES (a list of cores, e.g. 9-11) pins the servers: the one alone and the node asked
// on its first core, the other two nodes on the next ones.
#include <dirent.h>
#include <sched.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RoomBenchPeer.h"
#include "ServerChild.h"
#include "cluster/RedisProcess.h"
#include "protocol/Codec.h"

namespace {

namespace asio = boost::asio;
namespace p = fs::protocol;
using Clock = std::chrono::steady_clock;

// A create as the game sends it: the lobby shows the room's kind and fee.
p::CreateRoom Create(const std::string& name) {
    p::CreateRoom m;
    m.room = name;
    m.lobby = "myLobby";
    m.options.props = {{"C0", std::string("ONLINE")}, {"FEE", std::string("1500")}};
    m.options.lobbyProps = {"C0", "FEE"};
    m.player.name = "bench";
    return m;
}

// The CPU time a process has used, every thread of it, in microseconds (from the scheduler's
// figures in nanoseconds, finer than the clock ticks of /proc/PID/stat).
double CpuMicros(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return 0;
    double total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns / 1000;
    }
    closedir(dir);
    return total;
}

// The cores of a list like "9,10,11" or "9-11" (empty when there is none).
std::vector<int> CoreList(const char* text) {
    std::vector<int> out;
    std::string list = text ? text : "";
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string part = list.substr(at, end - at);
        const std::size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last; ++c)
            out.push_back(c);
        at = end + 1;
    }
    return out;
}

// Runs `start` with this thread (and so what it starts) on `core`, or where it is when
// `core` is below 0.
template <typename F>
auto OnCore(int core, F start) {
    cpu_set_t before;
    CPU_ZERO(&before);
    sched_getaffinity(0, sizeof before, &before);
    if (core >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    auto started = start();
    sched_setaffinity(0, sizeof before, &before);
    return started;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Millis(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// One side of the comparison: the server asked, the processes whose CPU it costs, and what
// was measured.
struct Side {
    int port = 0;
    std::vector<pid_t> pids;
    std::vector<double> create, list, fresh;           // ms per operation
    std::vector<double> createCpu, listCpu, freshCpu;  // µs per operation, per round
    std::vector<double> createRedis, listRedis, freshRedis;

    double Cpu() const {
        double total = 0;
        for (pid_t pid : pids)
            total += CpuMicros(pid);
        return total;
    }
};

// Runs `n` timed operations of `op` on `side`, recording each one's latency in `times` and the
// CPU per operation of the server (`cpu`) and of Redis (`redisCpu`, when `redis` is not 0).
template <typename Op>
void Batch(Side& side, pid_t redis, int n, Op op, std::vector<double>& times,
           std::vector<double>& cpu, std::vector<double>& redisCpu) {
    const double before = side.Cpu();
    const double redisBefore = redis ? CpuMicros(redis) : 0;
    for (int i = 0; i < n; ++i)
        times.push_back(op(i));
    cpu.push_back((side.Cpu() - before) / n);
    redisCpu.push_back(redis ? (CpuMicros(redis) - redisBefore) / n : 0);
}

}  // namespace

int main(int argc, char** argv) {
    int rooms = 450;
    int creates = 200;
    int lists = 100;
    int freshLists = 10;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        int* what = std::strcmp(argv[i], "--rooms") == 0         ? &rooms
                    : std::strcmp(argv[i], "--creates") == 0     ? &creates
                    : std::strcmp(argv[i], "--lists") == 0       ? &lists
                    : std::strcmp(argv[i], "--fresh-lists") == 0 ? &freshLists
                    : std::strcmp(argv[i], "--rounds") == 0      ? &rounds
                                                                 : nullptr;
        if (!what) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        *what = std::max(1, std::atoi(argv[i + 1]));
    }
    fs::testing::RedisProcess redis;
    std::string error;
    if (!redis.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // One address asks everything as fast as it can, and the connections that hold the
    // lobby's rooms read nothing (so answer no pings) for the whole run.
    const std::vector<std::string> common = {"--threads",
                                             "1",
                                             "--max-rooms",
                                             "100000",
                                             "--max-connections-per-address",
                                             "100000",
                                             "--max-rooms-per-address",
                                             "100000",
                                             "--list-rate",
                                             "100000",
                                             "--list-burst",
                                             "100000",
                                             "--rate",
                                             "1e9",
                                             "--burst",
                                             "1e9",
                                             "--idle-timeout",
                                             "86400"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return more;
    };
    // The servers' cores: the one alone and the node asked on the first, the other nodes on
    // the next (none given: where this program runs).
    const std::vector<int> cores = CoreList(std::getenv("SERVER_CORES"));
    auto core = [&](std::size_t i) { return cores.empty() ? -1 : cores[i % cores.size()]; };
    try {
        auto alonePtr = OnCore(
            core(0), [&] { return std::make_unique<ServerChild>(FOURSETS_SERVER_PATH, common); });
        ServerChild& alone = *alonePtr;
        // Each node is asked only once it has reached Redis.
        std::vector<std::unique_ptr<ServerChild>> nodes;
        for (std::size_t i = 0; i < 3; ++i) {
            nodes.push_back(OnCore(core(i), [&] {
                return std::make_unique<ServerChild>(
                    FOURSETS_SERVER_PATH, with({"--cluster", redis.url()}), "cluster: node ");
            }));
        }
        Side sides[2];
        sides[0].port = alone.port;
        sides[0].pids = {alone.pid};
        sides[1].port = nodes[0]->port;
        for (const auto& node : nodes)
            sides[1].pids.push_back(node->pid);
        asio::io_context io;
        // The lobby: the same rooms for both, each held by a connection of its own.
        std::vector<std::unique_ptr<RoomBenchPeer>> holders;
        for (int i = 0; i < rooms; ++i) {
            for (int side = 0; side < 2; ++side) {
                const int port =
                    side == 0 ? alone.port : nodes[static_cast<std::size_t>(i % 3)]->port;
                holders.push_back(std::make_unique<RoomBenchPeer>(io, port));
                holders.back()->Send(Create("lobby-" + std::to_string(i)));
                holders.back()->Until<p::JoinedRoom>();
            }
        }
        std::vector<std::unique_ptr<RoomBenchPeer>> askers;
        for (Side& side : sides)
            askers.push_back(std::make_unique<RoomBenchPeer>(io, side.port));
        const pid_t redisPid = redis.pid();
        for (int round = 0; round < rounds; ++round) {
            for (int s = 0; s < 2; ++s) {
                Side& side = sides[s];
                RoomBenchPeer& c = *askers[static_cast<std::size_t>(s)];
                const pid_t r = s == 1 ? redisPid : 0;
                Batch(
                    side, r, creates,
                    [&](int i) {
                        const auto start = Clock::now();
                        c.Send(Create("c" + std::to_string(round) + "-" + std::to_string(i)));
                        c.Until<p::JoinedRoom>();
                        const double ms = Millis(start);
                        c.Send(p::LeaveRoom{});
                        c.Until<p::LeftRoom>();
                        return ms;
                    },
                    side.create, side.createCpu, side.createRedis);
                auto listOnce = [&] {
                    const auto start = Clock::now();
                    c.Send(p::ListRooms{"myLobby", ""});
                    const p::RoomList list = c.Until<p::RoomList>();
                    const double ms = Millis(start);
                    if (list.rooms.size() != static_cast<std::size_t>(rooms) || list.more)
                        throw std::runtime_error("a list of " + std::to_string(list.rooms.size()) +
                                                 " rooms, not " + std::to_string(rooms));
                    return ms;
                };
                Batch(
                    side, r, lists, [&](int) { return listOnce(); }, side.list, side.listCpu,
                    side.listRedis);
                Batch(
                    side, r, freshLists,
                    [&](int) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        return listOnce();
                    },
                    side.fresh, side.freshCpu, side.freshRedis);
            }
        }
        const Side& a = sides[0];
        const Side& b = sides[1];
        std::printf(
            "{\"rooms_listed\": %d, \"rounds\": %d, \"creates\": %d, \"lists\": %d, "
            "\"fresh_lists\": %d, "
            "\"create_ms_alone\": %.3f, \"create_ms_cluster\": %.3f, \"create_ms_added\": %.3f, "
            "\"create_cpu_us_alone\": %.1f, \"create_cpu_us_cluster\": %.1f, "
            "\"create_redis_cpu_us\": %.1f, "
            "\"list_ms_alone\": %.3f, \"list_ms_cluster\": %.3f, \"list_ms_added\": %.3f, "
            "\"list_cpu_us_alone\": %.1f, \"list_cpu_us_cluster\": %.1f, "
            "\"list_redis_cpu_us\": %.1f, "
            "\"fresh_list_ms_alone\": %.3f, \"fresh_list_ms_cluster\": %.3f, "
            "\"fresh_list_ms_added\": %.3f, \"fresh_list_cpu_us_alone\": %.1f, "
            "\"fresh_list_cpu_us_cluster\": %.1f, \"fresh_list_redis_cpu_us\": %.1f}\n",
            rooms, rounds, creates, lists, freshLists, Median(a.create), Median(b.create),
            Median(b.create) - Median(a.create), Median(a.createCpu), Median(b.createCpu),
            Median(b.createRedis), Median(a.list), Median(b.list), Median(b.list) - Median(a.list),
            Median(a.listCpu), Median(b.listCpu), Median(b.listRedis), Median(a.fresh),
            Median(b.fresh), Median(b.fresh) - Median(a.fresh), Median(a.freshCpu),
            Median(b.freshCpu), Median(b.freshRedis));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
