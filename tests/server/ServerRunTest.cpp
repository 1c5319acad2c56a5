// Server-run rooms through a real foursets-server: the welcome offers them, the server is the
// master, and a member whose connection dropped takes its seat back with its key within the
// grace period, and not after it.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "net/ChildServer.h"
#include "server/RawClient.h"

namespace fs::testing {
namespace {

namespace p = protocol;

// The client is held by pointer so that a test can drop the connection with reset() while the
// welcome stays readable.
struct Greeting {
    std::unique_ptr<RawClient> client;
    p::Welcome welcome;
};

Greeting Greet(const ChildServer& server) {
    Greeting g{std::make_unique<RawClient>(server.port()), {}};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one. With no welcome, the default one is handed back.
    EXPECT_TRUE(g.client->ok());
    g.client->Send(p::Hello{"foursets", "1", p::kProtocolVersion});
    auto welcome = g.client->ReadUntil<p::Welcome>();
    EXPECT_TRUE(welcome);
    if (welcome)
        g.welcome = *welcome;
    return g;
}

// This only asks for a server-run room. A server that does not offer them still creates the room,
// so callers check the actor number and the master to see which kind they got.
std::optional<p::JoinedRoom> CreateServerRun(RawClient& c, const std::string& name) {
    p::CreateRoom create;
    create.room = name;
    create.lobby = "myLobby";
    create.options.serverRun = true;
    create.player.name = "host";
    c.Send(create);
    return c.ReadUntil<p::JoinedRoom>();
}

// The join's answer: the room entered, or the failure's name in `failure`.
std::optional<p::JoinedRoom> Join(RawClient& c, const std::string& room, const std::string& key,
                                  std::string& failure) {
    p::JoinRoom join{room, "", {"seat", {}}};
    // An empty key makes this an ordinary join, and a seat's key asks for that seat back.
    join.seatKey = key;
    c.Send(join);
    // Other messages may come before the answer and are skipped. On success `failure` is left as
    // it was, so it means something only when nothing is returned.
    while (auto m = c.Read()) {
        if (auto* j = std::get_if<p::JoinedRoom>(&*m))
            return *j;
        if (auto* f = std::get_if<p::JoinFailed>(&*m)) {
            failure = p::JoinFailureName(f->reason);
            return std::nullopt;
        }
    }
    failure = "nothing came";
    return std::nullopt;
}

TEST(ServerRun, OnlyAServerThatOffersItRunsARoom) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--threads", "2"}, error)) << error;
    Greeting g = Greet(server);
    EXPECT_FALSE(g.welcome.serverRun);
    auto joined = CreateServerRun(*g.client, "plain");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->actor, 1) << "the option is ignored: the creator is the master";
    EXPECT_EQ(joined->room.master, 1);
    EXPECT_TRUE(joined->seatKey.empty());
}

TEST(ServerRun, ADroppedSeatIsHeldAndTakenBackWithItsKey) {
    ChildServer server;
    std::string error;
    // An hour of grace cannot run out during the test, so the seat is certainly still held when
    // the server is told to stop at the end.
    ASSERT_TRUE(server.Start({"--threads", "2", "--server-run", "--rejoin-seconds", "3600"}, error))
        << error;
    Greeting host = Greet(server);
    EXPECT_TRUE(host.welcome.serverRun);
    auto created = CreateServerRun(*host.client, "held");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->actor, 2);
    EXPECT_EQ(created->room.master, 1) << "the server's own member";
    // The host is named by the user id from its welcome, not by the player name "host" it sent.
    EXPECT_EQ(created->room.props.at("HOST"), p::Value{host.welcome.userId});
    ASSERT_EQ(created->seatKey.size(), 64u);

    Greeting mate = Greet(server);
    std::string failure;
    auto mateIn = Join(*mate.client, "held", "", failure);
    ASSERT_TRUE(mateIn) << failure;
    EXPECT_EQ(mateIn->actor, 3);

    host.client.reset();  // the connection drops
    // The mate's notice shows that the server has seen the drop. Rejoining before that would take
    // over a live seat, which sends no PlayerEntered, and the wait for one below would fail.
    auto left = mate.client->ReadUntil<p::PlayerLeft>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 2);
    EXPECT_TRUE(left->inactive);

    Greeting again = Greet(server);
    EXPECT_FALSE(Join(*again.client, "held", std::string(64, '0'), failure));
    EXPECT_EQ(failure, "not_found");
    // The refused join left the connection open, so the same client can try again with the right
    // key.
    auto back = Join(*again.client, "held", created->seatKey, failure);
    ASSERT_TRUE(back) << failure;
    EXPECT_EQ(back->actor, 2);
    EXPECT_EQ(back->room.master, 1) << "the host leaving moved nothing";
    // The server's own member comes first in the list, so the host is at index 1. The id is that
    // of the first connection, though a new one with its own welcome took the seat.
    EXPECT_EQ(back->room.players[1].userId, host.welcome.userId) << "the seat keeps its id";
    EXPECT_NE(back->seatKey, created->seatKey);
    std::optional<p::PlayerEntered> entered;
    // Read by hand rather than with ReadUntil, so that each message before the entry is checked
    // for a change of master.
    while (auto m = mate.client->Read()) {
        EXPECT_FALSE(std::holds_alternative<p::MasterSwitched>(*m));
        if (auto* e = std::get_if<p::PlayerEntered>(&*m)) {
            entered = *e;
            break;
        }
    }
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->player.actor, 2);

    // The same key does not open the seat twice.
    Greeting thief = Greet(server);
    // The rejoin gave the seat a new key, so the old one matches nothing, even though the seat is
    // taken and the room is open.
    EXPECT_FALSE(Join(*thief.client, "held", created->seatKey, failure));
    EXPECT_EQ(failure, "not_found");

    // A seat held for an hour does not keep a stopping server running.
    again.client.reset();
    // Waits until the server has marked the seat as held. Otherwise the signal could arrive while
    // the member still counted as connected, and the stop would not be tested against a held seat.
    ASSERT_TRUE(mate.client->ReadUntil<p::PlayerLeft>());
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitExit(30), 0);
}

TEST(ServerRun, AfterTheGraceTheSeatIsGone) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--threads", "1", "--server-run", "--rejoin-seconds", "0.2"}, error))
        << error;
    Greeting host = Greet(server);
    auto created = CreateServerRun(*host.client, "short");
    ASSERT_TRUE(created);
    Greeting mate = Greet(server);
    std::string failure;
    ASSERT_TRUE(Join(*mate.client, "short", "", failure)) << failure;
    host.client.reset();
    auto held = mate.client->ReadUntil<p::PlayerLeft>();
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->inactive);
    // The first notice said the seat was held, and this second one comes when the 0.2 seconds are
    // over. Waiting for it, rather than sleeping, means the late join below cannot arrive too
    // early.
    auto gone = mate.client->ReadUntil<p::PlayerLeft>();  // the grace is over
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->actor, 2);
    EXPECT_FALSE(gone->inactive);
    Greeting late = Greet(server);
    EXPECT_FALSE(Join(*late.client, "short", created->seatKey, failure));
    EXPECT_EQ(failure, "not_found");
}

}  // namespace
}  // namespace fs::testing
