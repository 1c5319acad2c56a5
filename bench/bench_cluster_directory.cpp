// The cluster's bookkeeping in Redis: what creating a room costs (its name taken, its listing
// published), what a lobby list costs with a given number of rooms on three nodes, and a
// room's end. Starts its own redis-server on a free port; prints one JSON line with the
// medians over rounds of each operation, in microseconds of wall time per operation.
//   bench_cluster_directory [--rooms N] [--rounds R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cluster/RedisProcess.h"
#include "server/cluster/ClusterDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
using fs::server::cluster::ClusterDirectory;
using fs::server::cluster::ListedRoom;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Micros(Clock::time_point since, std::size_t ops) {
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count() /
           static_cast<double>(ops);
}

}  // namespace

int main(int argc, char** argv) {
    int rooms = 1000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rooms") == 0)
            rooms = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    fs::testing::RedisProcess redis;
    std::string error;
    if (!redis.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<ClusterDirectory>> nodes;
    for (const char* id : {"n1", "n2", "n3"}) {
        nodes.push_back(std::make_unique<ClusterDirectory>(
            fs::server::cluster::RedisAddress{"127.0.0.1", redis.port()}, id,
            std::string("ws://127.0.0.1:1/") + id, std::chrono::seconds(60),
            std::chrono::seconds(2)));
        nodes.back()->Beat();
    }
    // A listing the size of a room of the game: C0 and FEE.
    const std::string entry =
        R"({"name":"room#123456789#","players":1,"max":4,"open":true,"props":{"C0":"ONLINE","FEE":"1500"}})";
    std::vector<double> create;
    std::vector<double> list;
    std::vector<double> release;
    for (int round = 0; round < rounds; ++round) {
        const std::string prefix = "r" + std::to_string(round) + "-";
        auto start = Clock::now();
        for (int i = 0; i < rooms; ++i) {
            ClusterDirectory& node = *nodes[static_cast<std::size_t>(i) % nodes.size()];
            ListedRoom room;
            room.name = prefix + std::to_string(i);
            room.entry = entry;
            if (node.Claim(room.name, error) != true || !node.Publish(room).empty()) {
                std::fprintf(stderr, "create failed: %s\n", error.c_str());
                return 1;
            }
        }
        create.push_back(Micros(start, static_cast<std::size_t>(rooms)));
        const int lists = 20;
        start = Clock::now();
        for (int i = 0; i < lists; ++i) {
            auto all = nodes[0]->Rooms(error);
            if (!all || all->size() != static_cast<std::size_t>(rooms)) {
                std::fprintf(stderr, "list failed: %s\n", error.c_str());
                return 1;
            }
        }
        list.push_back(Micros(start, lists));
        start = Clock::now();
        for (int i = 0; i < rooms; ++i) {
            ClusterDirectory& node = *nodes[static_cast<std::size_t>(i) % nodes.size()];
            node.Release(prefix + std::to_string(i));
        }
        release.push_back(Micros(start, static_cast<std::size_t>(rooms)));
    }
    std::printf(
        "{\"rooms\": %d, \"rounds\": %d, \"create_us\": %.1f, \"list_us\": %.1f, "
        "\"list_us_per_room\": %.2f, \"release_us\": %.1f}\n",
        rooms, rounds, Median(create), Median(list), Median(list) / rooms, Median(release));
    return 0;
}
