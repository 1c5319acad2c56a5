#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs::server {

// The server's counters for /metrics. The busy ones (deliveries, bytes) are kept per thread, in
// a slot of its own that only that thread writes, so counting costs no shared cache line; a
// reading sums the slots. Refusals and drops, which are rare, are counted by reason under a
// mutex.
class Metrics {
  public:
    enum Counter {
        kConnectionsAccepted,
        kConnectionsClosed,
        kDeliveries,
        kDeliveredBytes,
        kRoomsCreated,
        kRoomsClosed,
        kMembersIn,
        kMembersOut,
        kRoomLists,
        kRedirects,
        kConnectionsMoved,
        kCounters
    };

    Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // Adds to a counter in the calling thread's slot (any thread).
    void Add(Counter counter, std::uint64_t n = 1);
    std::uint64_t Total(Counter counter) const;

    // A client refused or cut off: `kind` "refusal" (a request or connection refused, by its
    // error code or join failure) or "drop" (a connection the server ended: slow reader, idle,
    // a message too slow).
    void Refused(std::string_view reason);
    void Dropped(std::string_view reason);
    // One account request, from its arrival to its answer.
    void AccountRequest(double seconds);
    // Errors of a backing service ("redis", "postgresql").
    void BackendError(std::string_view backend);

    // The gauges read at the moment of a scrape.
    struct Gauges {
        std::size_t connections = 0;
        std::size_t rooms = 0;
        bool serving = true;
        bool draining = false;
        std::optional<bool> clusterReached;    // a node of a cluster: whether it reaches it
        std::vector<std::size_t> threadRooms;  // the rooms of each I/O thread
    };
    // Everything in the Prometheus text format (version 0.0.4).
    std::string Render(const Gauges& gauges) const;

  private:
    struct alignas(64) Slot {
        std::array<std::atomic<std::uint64_t>, kCounters> values{};
    };
    Slot& Local();

    const std::uint64_t m_id;  // names this object in the threads' slot tables
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Slot>> m_slots;  // one per thread that ever counted
    std::map<std::string, std::uint64_t, std::less<>> m_refusals;
    std::map<std::string, std::uint64_t, std::less<>> m_drops;
    std::map<std::string, std::uint64_t, std::less<>> m_backendErrors;
    static constexpr std::array<double, 10> kLatencyBounds = {0.001, 0.005, 0.01, 0.025, 0.05,
                                                              0.1,   0.25,  0.5,  1,     2.5};
    std::array<std::uint64_t, kLatencyBounds.size()> m_latencyBuckets{};
    std::uint64_t m_accountRequests = 0;
    double m_accountSeconds = 0;
};

}  // namespace fs::server
