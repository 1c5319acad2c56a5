#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/Types.h"

namespace fs::load {

// What one load run is asked to do.
struct LoadConfig {
    std::string host;
    std::string port;
    std::string appId = "foursets";
    std::string appVersion = "1";
    int roomBegin = 0;  // the rooms [roomBegin, roomEnd) of the run, four clients each
    int roomEnd = 0;
    double rate = 1;      // calls per second per client
    double seconds = 10;  // of sending, once every client is in its room
    int threads = 4;
    protocol::Target target = protocol::Target::Others;  // of every call
    std::string roomPrefix = "load";
    // Server-run rooms: the four clients play the server's matches (each ready at the start of
    // a hand, each set at its turn, at once) instead of sending calls at `rate`; a finished
    // match is followed by a new room. The latency is that of each person's call as relayed.
    bool serverRun = false;
};

// Latencies in buckets of kBucketMicros, the last bucket holding everything above.
inline constexpr int kBucketMicros = 10;
inline constexpr int kBuckets = 100000;

// What a run measured.
struct LoadResult {
    std::uint64_t clients = 0;
    std::uint64_t callsSent = 0;
    std::uint64_t deliveries = 0;
    std::uint64_t errors = 0;
    std::uint64_t serverCalls = 0;  // server-run: the calls of the rooms' own member received
    std::uint64_t matches = 0;      // server-run: matches played to their end
    double sendSeconds = 0;
    std::vector<std::uint64_t> histogram = std::vector<std::uint64_t>(kBuckets, 0);
    // How late each call went out after its time: the delay of the load generator's own event
    // loops, which its readers see as well.
    std::vector<std::uint64_t> lateness = std::vector<std::uint64_t>(kBuckets, 0);
};

// Connects every client, waits for `ready` to return (the barrier between processes) and
// sends for the configured time. `ready` is called once every client is in its room.
LoadResult RunLoad(const LoadConfig& config, const std::function<void()>& ready);

// The latency at quantile q (0..1) of a histogram, in milliseconds.
double Quantile(const std::vector<std::uint64_t>& histogram, double q);

}  // namespace fs::load
