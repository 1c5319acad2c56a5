/*
 * Counts what the server does and writes it out as Prometheus text. Add takes the busy path: Local
 * finds the calling thread's slot through a thread-local table, and Total later sums the slots.
 * Refusals, drops, backend errors and account times go straight into members guarded by m_mutex.
 * Render joins both paths. Its counters go through Total, which takes m_mutex for itself, so
 * Render locks that mutex only once the last Total is done.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace fs::server {

namespace {

// The slot of this thread in each Metrics it has counted in (a process holds few of them).
struct LocalSlots {
    // Ids start at 1, so an owner of 0 marks an unused entry and matches no Metrics.
    std::uint64_t owner[4] = {};
    void* slot[4] = {};
    int next = 0;  // the entry replaced when all are taken
};
thread_local LocalSlots t_slots;
std::atomic<std::uint64_t> g_lastId{0};

// Writes one sample. The labels are either empty or a finished block from Label, and 17
// significant digits let a double be read back exactly.
void Line(std::string& out, const char* name, const std::string& labels, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += name;
    out += labels;
    out += ' ';
    out += number;
    out += '\n';
}

// Opens a metric family, once per name and before its samples. The help text goes out unescaped,
// so it must hold no newline or backslash.
void Head(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// A label value with the text format's escapes.
std::string Label(const char* key, std::string_view value) {
    // With key "reason" and value a"b the result is {reason="a\"b"}.
    std::string out = "{";
    out += key;
    out += "=\"";
    for (char c : value) {
        if (c == '\\' || c == '"')
            out += '\\';
        // A raw newline would end the sample line early, so it becomes a backslash and an n.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += "\"}";
    return out;
}

}  // namespace

Metrics::Metrics() : m_id(++g_lastId) {}

// Looks for this object's id in the thread's table, without a lock, and registers a new slot only
// on a miss. The reference stays good while the Metrics lives: slots are held by pointer, so
// growth of m_slots does not move them.
Metrics::Slot& Metrics::Local() {
    for (int i = 0; i < 4; ++i) {
        if (t_slots.owner[i] == m_id)
            return *static_cast<Slot*>(t_slots.slot[i]);
    }
    // Total walks m_slots under the same mutex, so a new slot must not be added while it reads.
    std::lock_guard lock(m_mutex);
    m_slots.push_back(std::make_unique<Slot>());
    Slot& slot = *m_slots.back();
    // Ids are never reused, so an entry left by a Metrics that is gone never matches.
    const int i = t_slots.next;
    // Entries are replaced in turn: 0, 1, 2, 3, then 0 again. A replaced slot stays in m_slots, so
    // what it counted still goes into the totals.
    t_slots.next = (i + 1) % 4;
    t_slots.owner[i] = m_id;
    t_slots.slot[i] = &slot;
    return slot;
}

void Metrics::Add(Counter counter, std::uint64_t n) {
    // Only this thread writes its slot: a plain load and store, no locked instruction.
    auto& value = Local().values[counter];
    value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Writers do not take the mutex, so the sum is no snapshot: counts added during the walk may or
// may not be in it.
std::uint64_t Metrics::Total(Counter counter) const {
    std::lock_guard lock(m_mutex);
    std::uint64_t sum = 0;
    for (const auto& slot : m_slots)
        sum += slot->values[counter].load(std::memory_order_relaxed);
    return sum;
}

void Metrics::Refused(std::string_view reason) {
    std::lock_guard lock(m_mutex);
    auto it = m_refusals.find(reason);
    // The map compares string_views directly, so a std::string is built only the first time a
    // reason is seen.
    if (it == m_refusals.end())
        it = m_refusals.emplace(std::string(reason), 0).first;
    ++it->second;
}

void Metrics::Dropped(std::string_view reason) {
    std::lock_guard lock(m_mutex);
    auto it = m_drops.find(reason);
    if (it == m_drops.end())
        it = m_drops.emplace(std::string(reason), 0).first;
    ++it->second;
}

void Metrics::BackendError(std::string_view backend) {
    std::lock_guard lock(m_mutex);
    auto it = m_backendErrors.find(backend);
    if (it == m_backendErrors.end())
        it = m_backendErrors.emplace(std::string(backend), 0).first;
    ++it->second;
}

void Metrics::AccountRequest(double seconds) {
    std::lock_guard lock(m_mutex);
    ++m_accountRequests;
    m_accountSeconds += seconds;
    // Buckets are cumulative, as the text format wants them. A request of 0.03 s adds one to each
    // bound from 0.05 up to 2.5; one of 3 s fits no bound and shows only in m_accountRequests.
    for (std::size_t i = 0; i < kLatencyBounds.size(); ++i) {
        if (seconds <= kLatencyBounds[i])
            ++m_latencyBuckets[i];
    }
}

std::string Metrics::Render(const Gauges& gauges) const {
    std::string out;
    // Calls Total, which locks m_mutex. The mutex is not recursive, so this must not be used below
    // the lock taken further down.
    auto counter = [&](const char* name, const char* help, Counter c) {
        Head(out, name, "counter", help);
        Line(out, name, "", static_cast<double>(Total(c)));
    };
    Head(out, "foursets_up", "gauge", "1 while the node serves (not draining, cluster reached)");
    Line(out, "foursets_up", "", gauges.serving ? 1 : 0);
    Head(out, "foursets_draining", "gauge", "1 once the node drains");
    Line(out, "foursets_draining", "", gauges.draining ? 1 : 0);
    // Without a value the metric is left out altogether, so a node outside a cluster does not
    // report 0.
    if (gauges.clusterReached) {
        Head(out, "foursets_cluster_reached", "gauge", "1 while the node reaches its cluster");
        Line(out, "foursets_cluster_reached", "", *gauges.clusterReached ? 1 : 0);
    }
    Head(out, "foursets_connections", "gauge", "open client connections");
    Line(out, "foursets_connections", "", static_cast<double>(gauges.connections));
    Head(out, "foursets_rooms", "gauge", "rooms on this node");
    Line(out, "foursets_rooms", "", static_cast<double>(gauges.rooms));
    Head(out, "foursets_thread_rooms", "gauge", "rooms on each I/O thread of this node");
    for (std::size_t i = 0; i < gauges.threadRooms.size(); ++i) {
        Line(out, "foursets_thread_rooms", Label("thread", std::to_string(i)),
             static_cast<double>(gauges.threadRooms[i]));
    }
    // The two totals are read one after the other while threads go on counting, so outs can come
    // out ahead. With 5 in and 6 out the unsigned difference would wrap to a huge number; the
    // gauge shows 0 instead.
    const std::uint64_t in = Total(kMembersIn);
    const std::uint64_t outs = Total(kMembersOut);
    Head(out, "foursets_members", "gauge", "people in the rooms of this node");
    Line(out, "foursets_members", "", static_cast<double>(in >= outs ? in - outs : 0));
    counter("foursets_connections_accepted_total", "connections accepted", kConnectionsAccepted);
    counter("foursets_connections_closed_total", "connections ended", kConnectionsClosed);
    counter("foursets_connections_moved_total",
            "connections moved to the I/O thread of the room they joined or created",
            kConnectionsMoved);
    counter("foursets_rooms_created_total", "rooms created", kRoomsCreated);
    counter("foursets_rooms_closed_total", "rooms closed", kRoomsClosed);
    counter("foursets_room_lists_total", "room lists answered", kRoomLists);
    counter("foursets_redirects_total", "creates and joins sent to the node holding the room",
            kRedirects);
    counter("foursets_deliveries_total", "messages queued to clients", kDeliveries);
    counter("foursets_delivered_bytes_total", "payload bytes of the messages queued to clients",
            kDeliveredBytes);
    // Held to the end, so the maps and the histogram are read in one consistent state.
    std::lock_guard lock(m_mutex);
    Head(out, "foursets_refusals_total", "counter", "requests and connections refused, by reason");
    for (const auto& [reason, n] : m_refusals)
        Line(out, "foursets_refusals_total", Label("reason", reason), static_cast<double>(n));
    Head(out, "foursets_drops_total", "counter", "connections the server cut off, by reason");
    for (const auto& [reason, n] : m_drops)
        Line(out, "foursets_drops_total", Label("reason", reason), static_cast<double>(n));
    Head(out, "foursets_backend_errors_total", "counter",
         "errors of the services the node depends on, by service");
    for (const auto& [backend, n] : m_backendErrors)
        Line(out, "foursets_backend_errors_total", Label("backend", backend),
             static_cast<double>(n));
    const char* latency = "foursets_account_request_seconds";
    // The family is declared under its base name, while its samples carry the suffixes _bucket,
    // _sum and _count.
    Head(out, latency, "histogram", "account requests from arrival to answer");
    char bound[32];
    for (std::size_t i = 0; i < kLatencyBounds.size(); ++i) {
        std::snprintf(bound, sizeof bound, "%g", kLatencyBounds[i]);
        Line(out, "foursets_account_request_seconds_bucket", Label("le", bound),
             static_cast<double>(m_latencyBuckets[i]));
    }
    // The +Inf bucket must equal the count, so both are written from m_accountRequests.
    Line(out, "foursets_account_request_seconds_bucket", Label("le", "+Inf"),
         static_cast<double>(m_accountRequests));
    Line(out, "foursets_account_request_seconds_sum", "", m_accountSeconds);
    Line(out, "foursets_account_request_seconds_count", "", static_cast<double>(m_accountRequests));
    return out;
}

}  // namespace fs::server
