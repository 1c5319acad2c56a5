// With several I/O threads, the members of a room are served by the room's thread: a
// connection that joins a room of another thread moves there, and goes on as before. A new
// room goes to the thread that holds the fewest rooms, its creator moved there.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/ChildServer.h"
#include "net/TestCertificates.h"
#include "server/RawClient.h"
#include "server/Scrape.h"

namespace fs::testing {
namespace {

namespace p = protocol;

constexpr int kMembers = 4;
constexpr int kRounds = 20;
constexpr int kThreads = 4;

class RoomThread : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::vector<std::string> args{"--threads", std::to_string(kThreads), "--metrics-port",
                                      "0",         "--idle-timeout",         "12"};
        if (GetParam()) {
            const TestCertificates& certs = Certificates();
            ASSERT_TRUE(certs.ok()) << certs.error;
            args.insert(args.end(), {"--tls-cert", certs.serverCert, "--tls-key", certs.serverKey});
        }
        std::string error;
        ASSERT_TRUE(m_server.Start(args, error)) << error;
        m_metrics = MetricsPort(m_server);
        ASSERT_GT(m_metrics, 0);
    }

    std::unique_ptr<RawClient> Greeted() {
        RawClient::Options options;
        options.tls = GetParam();
        auto c = std::make_unique<RawClient>(m_server.port(), options);
        EXPECT_TRUE(c->ok());
        EXPECT_FALSE(c->Greet().empty());
        return c;
    }

    double Moved() {
        return Sample(Get(m_metrics, "/metrics").body, "foursets_connections_moved_total");
    }

    // The rooms each of the server's threads holds.
    std::vector<double> ThreadRooms() {
        const std::string scrape = Get(m_metrics, "/metrics").body;
        std::vector<double> out;
        for (int t = 0; t < kThreads; ++t) {
            out.push_back(
                Sample(scrape, "foursets_thread_rooms{thread=\"" + std::to_string(t) + "\"}"));
        }
        return out;
    }

    ChildServer m_server;
    int m_metrics = 0;
};

// Reads `count` calls "N" and checks that each sender's numbers come in the order sent.
::testing::AssertionResult CallsInOrder(RawClient& c, int count) {
    std::map<int, std::int64_t> last;
    for (int got = 0; got < count;) {
        auto rpc = c.ReadUntil<p::Rpc>();
        if (!rpc)
            return ::testing::AssertionFailure() << "only " << got << " of " << count << " calls";
        if (rpc->method != "N")
            continue;
        const std::int64_t n = std::get<std::int64_t>(rpc->args.at(0));
        auto [it, first] = last.emplace(rpc->sender, n);
        if (!first && n != it->second + 1)
            return ::testing::AssertionFailure()
                   << "from " << rpc->sender << ": " << n << " after " << it->second;
        it->second = n;
        ++got;
    }
    return ::testing::AssertionSuccess();
}

TEST_P(RoomThread, MembersMoveToTheRoomsThreadAndGoOnAsBefore) {
    // Four connections in a row are handed to the four threads in turn: the three that join
    // the first one's room each move to its thread.
    std::vector<std::unique_ptr<RawClient>> members;
    for (int i = 0; i < kMembers; ++i)
        members.push_back(Greeted());
    p::CreateRoom create;
    create.room = "table";
    members[0]->Send(create);
    ASSERT_TRUE(members[0]->ReadUntil<p::JoinedRoom>());
    for (int i = 1; i < kMembers; ++i) {
        members[i]->Send(p::JoinRoom{"table", "", {}});
        ASSERT_TRUE(members[i]->ReadUntil<p::JoinedRoom>()) << "member " << i;
    }
    for (int round = 0; round < kRounds; ++round) {
        for (auto& m : members)
            m->Send(p::Call{"N", {std::int64_t{round}}, p::Target::Others, 0});
    }
    for (int i = 0; i < kMembers; ++i)
        EXPECT_TRUE(CallsInOrder(*members[i], (kMembers - 1) * kRounds)) << "member " << i;
    EXPECT_EQ(Moved(), kMembers - 1);

    // Back in the room from the room's thread, nothing moves.
    members[1]->Send(p::LeaveRoom{});
    ASSERT_TRUE(members[1]->ReadUntil<p::LeftRoom>());
    members[1]->Send(p::JoinRoom{"table", "", {}});
    ASSERT_TRUE(members[1]->ReadUntil<p::JoinedRoom>());
    members[1]->Send(p::Call{"N", {std::int64_t{0}}, p::Target::Others, 0});
    EXPECT_TRUE(CallsInOrder(*members[0], 1));
    EXPECT_EQ(Moved(), kMembers - 1);

    // The idle watch goes on on the new thread: a silent member is pinged there (each answers
    // its own as it comes, so none is dropped for a pong that waits on another's).
    std::vector<std::thread> answering;
    std::atomic<int> pinged{0};
    for (auto& m : members) {
        answering.emplace_back([&pinged, c = m.get()] {
            if (c->AnswerPings(c->pings() + 1, 60))
                ++pinged;
        });
    }
    for (auto& t : answering)
        t.join();
    EXPECT_EQ(pinged.load(), kMembers);
    m_server.Signal(SIGINT);
    EXPECT_EQ(m_server.WaitExit(30), 0);
}

TEST_P(RoomThread, RoomsGoToTheThreadsHoldingFewest) {
    // Connections are handed to the threads in turn, so the creator of every room of four
    // connections in a row comes in on the same thread: the rooms still spread over all of them.
    std::vector<std::vector<std::unique_ptr<RawClient>>> rooms(kThreads);
    for (auto& room : rooms) {
        for (int i = 0; i < kMembers; ++i)
            room.push_back(Greeted());
    }
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        p::CreateRoom create;
        create.room = "table-" + std::to_string(r);
        rooms[r][0]->Send(create);
        ASSERT_TRUE(rooms[r][0]->ReadUntil<p::JoinedRoom>()) << create.room;
        for (int i = 1; i < kMembers; ++i) {
            rooms[r][i]->Send(p::JoinRoom{create.room, "", {}});
            ASSERT_TRUE(rooms[r][i]->ReadUntil<p::JoinedRoom>()) << create.room << " " << i;
        }
    }
    EXPECT_EQ(ThreadRooms(), std::vector<double>(kThreads, 1));
    for (auto& room : rooms) {
        for (int round = 0; round < kRounds; ++round) {
            for (auto& m : room)
                m->Send(p::Call{"N", {std::int64_t{round}}, p::Target::Others, 0});
        }
    }
    for (auto& room : rooms) {
        for (auto& m : room)
            EXPECT_TRUE(CallsInOrder(*m, (kMembers - 1) * kRounds));
    }

    // A create that is refused holds no place; rooms that end give theirs back.
    auto late = Greeted();
    p::CreateRoom taken;
    taken.room = "table-0";
    late->Send(taken);
    ASSERT_TRUE(late->ReadUntil<p::JoinFailed>());
    EXPECT_EQ(ThreadRooms(), std::vector<double>(kThreads, 1));
    for (auto& room : rooms) {
        for (auto& m : room) {
            m->Send(p::LeaveRoom{});
            ASSERT_TRUE(m->ReadUntil<p::LeftRoom>());
        }
    }
    // (The last one out is told before its room has closed.)
    std::vector<double> counts = ThreadRooms();
    for (int i = 0; i < 1000 && counts != std::vector<double>(kThreads, 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        counts = ThreadRooms();
    }
    EXPECT_EQ(counts, std::vector<double>(kThreads, 0));
}

INSTANTIATE_TEST_SUITE_P(, RoomThread, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

}  // namespace
}  // namespace fs::testing
