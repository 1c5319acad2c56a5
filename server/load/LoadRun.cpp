/*
 * Loads a game server with many four-seat rooms over WebSocket and measures how long calls take to
 * come back. RunLoad spreads the rooms over shards, each with one io_context and one thread; a
 * room's clients share a shard, so rooms and counters need no locks. A client connects, says
 * hello, is welcomed, then creates its room (seat 0) or joins it, while the main thread waits at a
 * barrier. That thread then moves the phase to sending and to draining, and joins the shard
 * threads before it adds up their counters. Quantile reads percentiles from such histograms.
 */
#include "server/load/LoadRun.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "protocol/Codec.h"

namespace fs::load {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace p = protocol;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kSeats = 4;
constexpr int kConnectsInFlight = 64;

// The steady clock does not jump back, but its epoch is arbitrary, so a stamp means something only
// against another reading of the same clock.
std::int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The time stamp of one of our own calls as delivered, read without decoding the whole frame:
// an "rpc" whose arguments start with a whole number. False for anything else, which then
// takes the full decoder.
bool RpcStamp(std::string_view frame, std::int64_t& sentAt) {
    if (frame.find("\"t\":\"rpc\"") == std::string_view::npos)
        return false;
    // The search is for this exact text, so a frame with a space after the colon is left to the
    // full decoder.
    const std::string_view args = "\"args\":[";
    std::size_t at = frame.find(args);
    if (at == std::string_view::npos)
        return false;
    at += args.size();
    std::int64_t value = 0;
    std::size_t digits = 0;
    // Eighteen digits stay below 10^18, so the value cannot overflow 64 bits. A 19-digit number
    // stops here with a digit still ahead, fails the check below and goes to the decoder.
    while (at < frame.size() && frame[at] >= '0' && frame[at] <= '9' && digits < 18) {
        value = value * 10 + (frame[at] - '0');
        ++at;
        ++digits;
    }
    // The number must be a complete argument: [1500,"a"] gives 1500, while 1500.5, -3 and an empty
    // list are refused. The size is tested before the character is read, for a frame that ends in
    // digits.
    if (digits == 0 || at >= frame.size() || (frame[at] != ',' && frame[at] != ']'))
        return false;
    sentAt = value;
    return true;
}

struct Run;
struct Shard;
struct LoadRoom;

// One simulated player: a WebSocket connection on its shard's single thread.
class Client {
  public:
    Client(Shard& shard, LoadRoom& room, int seat);
    void Connect();
    void Join();
    void StartSending(Clock::time_point first);

  private:
    void Fail();
    void Read();
    void OnMessage(p::ServerMessage& message);
    void Delivered(std::int64_t sentAt);
    void Send(const p::ClientMessage& message);
    void WriteNext();
    void Tick();
    // Server-run: what the client does on a call of the match.
    void OnMatchCall(const p::Rpc& rpc);
    void SeatCall(const std::string& method, std::vector<p::Value> args);
    void CreateRoom();

    Shard& m_shard;
    LoadRoom& m_room;
    int m_seat;
    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_in;
    // Encoded frames in send order. The front one is the buffer of the write in progress, so it
    // stays until that write completes; a deque keeps its elements in place when others are pushed
    // behind it.
    std::deque<std::string> m_out;
    bool m_writing = false;
    bool m_dead = false;
    bool m_welcomed = false;
    asio::steady_timer m_timer;
    // When the next call is due by the schedule, not when the last one really went.
    Clock::time_point m_next;
    bool m_settled = false;  // counted in the run's barrier
    bool m_inRoom = false;
    std::string m_userId;
    std::vector<std::string> m_hand;  // server-run: the cards not played yet

    friend struct LoadRoom;
};

struct LoadRoom {
    std::string name;
    std::unique_ptr<Client> clients[kSeats];
    // Tells the other seats that they may join: set once seat 0 is in the room, cleared when a
    // match ends.
    bool created = false;
    bool welcomed[kSeats] = {};
    int generation = 0;  // server-run: the room of the current match is name-generation
    int finished = -1;   // the last generation whose match ended
    std::string Current() const {
        return generation == 0 ? name : name + "-" + std::to_string(generation);
    }
    // Server-run: when each person's last call went (by user id), for its relayed latency.
    std::vector<std::pair<std::string, std::int64_t>> sentAt;
};

struct Shard {
    Run& run;
    // Declared before the rooms so that it is destroyed after them: their sockets and timers still
    // refer to it. The hint of 1 promises that a single thread runs it.
    asio::io_context io{1};
    std::vector<std::unique_ptr<LoadRoom>> rooms;
    std::vector<Client*> pending;  // clients still to connect, in order
    std::size_t nextPending = 0;
    // These counters are plain integers because the shard's thread alone changes them; RunLoad
    // reads them after joining that thread.
    std::vector<std::uint64_t> histogram = std::vector<std::uint64_t>(kBuckets, 0);
    std::vector<std::uint64_t> lateness = std::vector<std::uint64_t>(kBuckets, 0);
    std::uint64_t sent = 0;
    std::uint64_t deliveries = 0;
    std::uint64_t errors = 0;
    std::uint64_t serverCalls = 0;
    std::uint64_t matches = 0;
    std::thread thread;

    explicit Shard(Run& r) : run(r) {}
    // Starts at most one more connection, and does nothing once the list is used up, so extra
    // calls do no harm.
    void ConnectNext() {
        if (nextPending < pending.size())
            pending[nextPending++]->Connect();
    }
};

struct Run {
    const LoadConfig& config;
    std::unique_ptr<p::Codec> codec = p::MakeJsonCodec();
    tcp::resolver::results_type endpoints;
    std::atomic<std::uint64_t> settled{0};  // clients in their room, or failed
    std::uint64_t total = 0;
    std::mutex mutex;
    std::condition_variable cv;
    // Written by the main thread and read by the shards, hence atomic.
    std::atomic<int> phase{0};  // 0 joining, 1 sending, 2 draining
    // Not atomic: it is set before the posts that start the send timers, and that order makes it
    // visible to Tick.
    Clock::time_point end;

    explicit Run(const LoadConfig& c) : config(c) {}
    // The client that completes the count wakes the main thread. Taking the mutex first keeps the
    // notification from falling between the waiter's check of the count and its going to sleep,
    // where it would be lost.
    void Settle() {
        if (settled.fetch_add(1) + 1 == total) {
            std::lock_guard lock(mutex);
            cv.notify_all();
        }
    }
};

Client::Client(Shard& shard, LoadRoom& room, int seat)
    : m_shard(shard), m_room(room), m_seat(seat), m_ws(shard.io), m_timer(shard.io) {}

void Client::Fail() {
    if (m_dead)
        return;
    // Set before the socket is closed, since closing ends the pending read or write with an error
    // that leads back here; the early return then keeps the error from being counted twice.
    m_dead = true;
    ++m_shard.errors;
    // While joining, a failure must still count at the barrier, or RunLoad would wait for this
    // client until its timeout. It also passes its connection slot on to the next client.
    if (m_shard.run.phase.load() == 0) {
        m_shard.run.Settle();
        m_shard.ConnectNext();
    }
    m_timer.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(m_ws).socket().close(ec);
}

void Client::Delivered(std::int64_t sentAt) {
    // Calls that arrive before the sending phase are not measured; those that arrive while
    // draining are.
    if (m_shard.run.phase.load() == 0)
        return;
    std::int64_t micros = (NowNanos() - sentAt) / 1000;
    // The last bucket collects whatever is too slow for the range, so a quantile that lands there
    // is a lower bound rather than a measurement.
    std::int64_t bucket = std::clamp<std::int64_t>(micros / kBucketMicros, 0, kBuckets - 1);
    ++m_shard.histogram[static_cast<std::size_t>(bucket)];
    ++m_shard.deliveries;
}

void Client::Connect() {
    // One deadline of 30 seconds covers both the TCP connect and the WebSocket handshake. It is
    // lifted after the handshake, or it would cut off a connection in normal use.
    beast::get_lowest_layer(m_ws).expires_after(std::chrono::seconds(30));
    beast::get_lowest_layer(m_ws).async_connect(
        m_shard.run.endpoints, [this](beast::error_code ec, const tcp::endpoint&) {
            if (ec)
                return Fail();
            // Turns off Nagle's algorithm, which could hold small frames back and add to the
            // measured latency.
            beast::get_lowest_layer(m_ws).socket().set_option(tcp::no_delay(true));
            m_ws.async_handshake(m_shard.run.config.host + ":" + m_shard.run.config.port, "/",
                                 [this](beast::error_code e) {
                                     if (e)
                                         return Fail();
                                     beast::get_lowest_layer(m_ws).expires_never();
                                     Read();
                                     const LoadConfig& c = m_shard.run.config;
                                     Send(p::Hello{c.appId, c.appVersion, p::kProtocolVersion});
                                 });
        });
}

void Client::Join() {
    Send(p::JoinRoom{m_room.Current(), "", p::PlayerSpec{"load", {}}});
}

void Client::CreateRoom() {
    p::CreateRoom create;
    create.room = m_room.Current();
    create.options.props = {{"C0", std::string("LOAD")}};
    create.options.lobbyProps = {"C0"};
    if (m_shard.run.config.serverRun) {
        create.options.serverRun = true;
        create.options.props["KIND"] = std::string("CUSTOM");
        create.options.props["FEE"] = std::string("0");
    }
    create.player.name = "load";
    Send(create);
}

// Appends the room name as the last argument and notes the time under the user id. A person has
// one entry, so a newer call replaces the time of the older one.
void Client::SeatCall(const std::string& method, std::vector<p::Value> args) {
    args.emplace_back(m_room.Current());
    const std::int64_t now = NowNanos();
    bool found = false;
    for (auto& [id, at] : m_room.sentAt) {
        if (id == m_userId) {
            at = now;
            found = true;
        }
    }
    if (!found)
        m_room.sentAt.emplace_back(m_userId, now);
    Send(p::Call{method, std::move(args), p::Target::AllBuffered, 0});
    if (m_shard.run.phase.load() == 1)
        ++m_shard.sent;
}

void Client::OnMatchCall(const p::Rpc& rpc) {
    const std::string* first = rpc.args.empty() ? nullptr : std::get_if<std::string>(&rpc.args[0]);
    if (rpc.sender != 1) {
        // A person's ready or set, relayed by the server after its check.
        if (!first)
            return;
        // The relayed call carries no time stamp, so its first argument, the user id, finds the
        // sending time. Each client that receives the relay records its own delivery.
        for (const auto& [id, at] : m_room.sentAt) {
            if (id == *first)
                Delivered(at);
        }
        return;
    }
    if (m_shard.run.phase.load() == 2)
        return;  // the sending time is over: the clients stop playing
    if (m_shard.run.phase.load() == 1)
        ++m_shard.serverCalls;
    if (rpc.method == "RPCSetHand" && first == nullptr && !rpc.args.empty()) {
        // A new hand replaces the old one, so cards left from an earlier match are dropped.
        if (const auto* cards = std::get_if<std::vector<std::string>>(&rpc.args[0]))
            m_hand = *cards;
    } else if (rpc.method == "RPCStartRoom") {
        SeatCall("RPCReady", {m_userId});
    } else if (rpc.method == "RPCActivatePlay" && first && *first == m_userId) {
        // Plays three cards at a time, but four when exactly four are left, so that no single card
        // stays behind: 13 cards go as 3, 3, 3, 4. With fewer than three left nothing is played.
        const std::size_t n = m_hand.size() == 4 ? 4 : 3;
        if (m_hand.size() < n)
            return;
        std::vector<std::string> set(m_hand.begin(), m_hand.begin() + static_cast<long>(n));
        m_hand.erase(m_hand.begin(), m_hand.begin() + static_cast<long>(n));
        SeatCall("RPCPlayCard", {m_userId, std::move(set)});
    } else if (rpc.method == "RPCFinishGame") {
        // The next match in a new room: everyone leaves; the first seat creates it once it is
        // out, the others join it once both it exists and they are out.
        if (m_room.finished == m_room.generation)
            return;
        m_room.finished = m_room.generation;
        // Must be cleared before anyone leaves: a seat that is out early would otherwise try to
        // join before seat 0 has made the next room.
        m_room.created = false;
        if (m_shard.run.phase.load() == 1)
            ++m_shard.matches;
        for (auto& c : m_room.clients)
            c->Send(p::LeaveRoom{});
    }
}

void Client::Read() {
    m_ws.async_read(m_in, [this](beast::error_code ec, std::size_t) {
        if (ec)
            return Fail();
        // A flat buffer holds the message in one contiguous piece. The view points into it, so the
        // buffer is consumed only after the text has been parsed.
        std::string_view text(static_cast<const char*>(m_in.data().data()), m_in.size());
        // (Server-run rooms carry the server's calls, some of which start with a number.)
        if (std::int64_t sentAt = 0; !m_shard.run.config.serverRun && RpcStamp(text, sentAt)) {
            m_in.consume(m_in.size());
            Delivered(sentAt);
            Read();
            return;
        }
        auto decoded = m_shard.run.codec->DecodeServer(text);
        m_in.consume(m_in.size());
        if (!decoded.ok())
            return Fail();
        OnMessage(*decoded.message);
        // Handling the message may have failed the client; a dead one must not start another read.
        if (!m_dead)
            Read();
    });
}

void Client::OnMessage(p::ServerMessage& message) {
    if (auto* rpc = std::get_if<p::Rpc>(&message)) {
        if (m_shard.run.config.serverRun)
            return OnMatchCall(*rpc);
        if (rpc->args.empty())
            return;
        // Reached by calls that the quick stamp reader turned down, such as one with a space in
        // its argument list.
        if (const auto* sentAt = std::get_if<std::int64_t>(&rpc->args[0]))
            Delivered(*sentAt);
        return;
    }
    if (auto* welcome = std::get_if<p::Welcome>(&message)) {
        m_welcomed = true;
        m_userId = welcome->userId;
        // Being welcomed frees this client's connection slot, so the shard starts the next one.
        m_shard.ConnectNext();
        if (m_seat == 0) {
            CreateRoom();
        } else if (m_room.created) {
            Join();
        }
        return;
    }
    if (std::holds_alternative<p::JoinedRoom>(message)) {
        m_inRoom = true;
        if (m_seat == 0) {
            m_room.created = true;
            for (int s = 1; s < kSeats; ++s) {
                Client& other = *m_room.clients[s];
                // Seats not yet welcomed, or still in the previous room, are passed over: they
                // join by themselves on their Welcome or LeftRoom, because created is now true.
                // Either order of events thus leads to one join.
                if (other.m_welcomed && !other.m_dead && !other.m_inRoom)
                    other.Join();
            }
        }
        // Server-run clients enter a new room for every match, but count at the barrier for the
        // first one only.
        if (!m_settled) {
            m_settled = true;
            m_shard.run.Settle();
        }
        return;
    }
    if (std::holds_alternative<p::LeftRoom>(message)) {
        m_inRoom = false;
        if (m_seat == 0) {
            // Seat 0 moves the room on before creating it, so Current() already gives the new
            // name: "a-7" is followed by "a-7-1", then "a-7-2".
            ++m_room.generation;
            m_room.sentAt.clear();
            CreateRoom();
        } else if (m_room.created) {
            Join();
        }
        return;
    }
    if (std::holds_alternative<p::JoinFailed>(message) ||
        (std::holds_alternative<p::Error>(message) && std::get<p::Error>(message).fatal)) {
        Fail();
    }
}

void Client::Send(const p::ClientMessage& message) {
    if (m_dead)
        return;
    m_out.push_back(m_shard.run.codec->Encode(message));
    // A WebSocket stream allows one write at a time. If one is running, its completion handler
    // picks this frame up from the queue.
    if (!m_writing)
        WriteNext();
}

void Client::WriteNext() {
    m_writing = true;
    m_ws.text(true);
    m_ws.async_write(asio::buffer(m_out.front()), [this](beast::error_code ec, std::size_t) {
        m_writing = false;
        m_out.pop_front();
        if (ec)
            return Fail();
        if (!m_out.empty())
            WriteNext();
    });
}

void Client::StartSending(Clock::time_point first) {
    if (m_dead || m_shard.run.config.serverRun)
        return;  // server-run clients call as their matches go
    m_next = first;
    m_timer.expires_at(m_next);
    m_timer.async_wait([this](beast::error_code ec) {
        if (!ec)
            Tick();
    });
}

void Client::Tick() {
    const Clock::time_point now = Clock::now();
    // Past the end the timer is not set again, which stops the client. The dead check is needed
    // because a timer handler that was already queued runs without an error despite the cancel.
    if (m_dead || now >= m_shard.run.end)
        return;
    // The stamp is taken at the real send, so a late tick does not show up in the latency. It is
    // recorded separately, to tell a slow load generator from a slow server.
    const std::int64_t late =
        std::chrono::duration_cast<std::chrono::microseconds>(now - m_next).count();
    ++m_shard.lateness[static_cast<std::size_t>(
        std::clamp<std::int64_t>(late / kBucketMicros, 0, kBuckets - 1))];
    const LoadConfig& c = m_shard.run.config;
    Send(p::Call{"load", {p::Value{NowNanos()}}, c.target, 0});
    ++m_shard.sent;
    // Counts on from the due time, not from now, so delays do not lower the rate. At 10 calls a
    // second, a tick due at 200 ms that runs at 350 ms sets the next for 300 ms, which fires at
    // once to catch up. The rate must be above zero.
    m_next += std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / c.rate));
    m_timer.expires_at(m_next);
    m_timer.async_wait([this](beast::error_code ec) {
        if (!ec)
            Tick();
    });
}

}  // namespace

LoadResult RunLoad(const LoadConfig& config, const std::function<void()>& ready) {
    Run run(config);
    LoadResult result;
    {
        asio::io_context resolverIo;
        tcp::resolver resolver(resolverIo);
        beast::error_code ec;
        run.endpoints = resolver.resolve(config.host, config.port, ec);
        if (ec) {
            result.errors = 1;
            // The callback runs on this path too, so a caller waiting for it is released even when
            // the host cannot be resolved.
            ready();
            return result;
        }
    }
    const int threads = std::max(1, config.threads);
    std::vector<std::unique_ptr<Shard>> shards;
    for (int i = 0; i < threads; ++i)
        shards.push_back(std::make_unique<Shard>(run));
    for (int r = config.roomBegin; r < config.roomEnd; ++r) {
        // With 4 threads, rooms 0 and 4 go to shard 0 and room 5 to shard 1. The index needs room
        // numbers that are not negative.
        Shard& shard = *shards[static_cast<std::size_t>(r % threads)];
        // Allocated on its own so that its address holds while the vector grows: its clients keep
        // a reference to it.
        auto room = std::make_unique<LoadRoom>();
        room->name = config.roomPrefix + "-" + std::to_string(r);
        for (int s = 0; s < kSeats; ++s) {
            room->clients[s] = std::make_unique<Client>(shard, *room, s);
            shard.pending.push_back(room->clients[s].get());
        }
        shard.rooms.push_back(std::move(room));
    }
    run.total = static_cast<std::uint64_t>(config.roomEnd - config.roomBegin) * kSeats;
    result.clients = run.total;

    // Keeps run() from returning, and the thread from ending, at a moment when a shard has nothing
    // pending.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& shard : shards) {
        guards.push_back(asio::make_work_guard(shard->io));
        asio::post(shard->io, [s = shard.get()] {
            // Opens the window of 64 connections per shard; later ones start as clients are
            // welcomed or fail, which spares the server a burst of all of them.
            for (int i = 0; i < kConnectsInFlight; ++i)
                s->ConnectNext();
        });
        shard->thread = std::thread([s = shard.get()] { s->io.run(); });
    }
    {
        std::unique_lock lock(run.mutex);
        // After 120 seconds the run goes on with whoever is in, so a client that neither joins nor
        // fails cannot block it for good.
        run.cv.wait_for(lock, std::chrono::seconds(120),
                        [&] { return run.settled.load() >= run.total; });
    }
    ready();

    // The short lead gives the shards time to set their timers before the first calls are due.
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    run.end = start + std::chrono::nanoseconds(static_cast<std::int64_t>(config.seconds * 1e9));
    run.phase = 1;
    std::mt19937_64 rng(std::random_device{}());
    const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / config.rate));
    for (auto& shard : shards) {
        std::vector<Clock::time_point> firsts;
        for (std::size_t i = 0; i < shard->rooms.size() * kSeats; ++i) {
            // A random offset within one period spreads the clients out; without it they would all
            // send at the same instants.
            firsts.push_back(start +
                             std::chrono::nanoseconds(std::uniform_int_distribution<std::int64_t>(
                                 0, period.count())(rng)));
        }
        asio::post(shard->io, [s = shard.get(), firsts = std::move(firsts)] {
            std::size_t i = 0;
            for (auto& room : s->rooms) {
                // Walks rooms and seats so that each client takes one entry; the list was sized as
                // rooms times seats for this.
                for (auto& c : room->clients)
                    c->StartSending(firsts[i++]);
            }
        });
    }
    std::this_thread::sleep_until(run.end);
    run.phase = 2;
    // Let the calls still on their way arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    for (auto& g : guards)
        g.reset();
    // Reads are still pending on open connections, so releasing the guards alone would not end
    // run().
    for (auto& shard : shards)
        shard->io.stop();
    for (auto& shard : shards)
        shard->thread.join();
    result.sendSeconds = config.seconds;
    for (auto& shard : shards) {
        result.callsSent += shard->sent;
        result.deliveries += shard->deliveries;
        result.errors += shard->errors;
        result.serverCalls += shard->serverCalls;
        result.matches += shard->matches;
        // Adding buckets shard by shard gives the histogram of the whole run, so its quantiles are
        // right, which averaging quantiles per shard would not be.
        for (int i = 0; i < kBuckets; ++i) {
            result.histogram[i] += shard->histogram[i];
            result.lateness[i] += shard->lateness[i];
        }
    }
    return result;
}

double Quantile(const std::vector<std::uint64_t>& histogram, double q) {
    std::uint64_t total = 0;
    for (auto n : histogram)
        total += n;
    if (total == 0)
        return 0;
    // The rank counts from 1. With buckets {2, 1, 1} and q = 0.5, 0.5 * 3 is cut to 1, so the rank
    // is 2 and the first bucket already reaches it. q is expected between 0 and 1.
    const auto rank = static_cast<std::uint64_t>(q * static_cast<double>(total - 1)) + 1;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        seen += histogram[i];
        if (seen >= rank)
            return static_cast<double>((i + 1) * kBucketMicros) / 1000.0;
    }
    return static_cast<double>(histogram.size() * kBucketMicros) / 1000.0;
}

}  // namespace fs::load
