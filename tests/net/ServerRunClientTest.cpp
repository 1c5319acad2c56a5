// The client library in server-run rooms of a real foursets-server: it knows the server offers
// them, keeps its seat key, and takes its seat back with it after a lost connection (within
// the server's grace, not after it).
#include <gtest/gtest.h>

#include "net/Harness.h"
#include "platform/net/WebSocketTransport.h"

namespace fs::testing {
namespace {

class ServerRunBackend final : public Backend {
  public:
    bool Start(const std::string& rejoinSeconds, std::string& error) {
        return m_child.Start({"--threads", "2", "--server-run", "--rejoin-seconds", rejoinSeconds},
                             error);
    }
    std::unique_ptr<ProtocolClient> MakeClient() override { return MakeWebSocketMultiplayer(); }
    std::string url() const override { return m_child.url(); }
    void Stop() override {}
    bool EndedCleanly() override { return true; }

  private:
    ChildServer m_child;
};

RoomOptions ServerRunOptions() {
    RoomOptions options;
    options.serverRun = true;
    return options;
}

TEST(ServerRunClient, KeepsItsSeatKeyAndTakesTheSeatBackWithIt) {
    ServerRunBackend server;
    std::string error;
    ASSERT_TRUE(server.Start("3600", error)) << error;
    Clients clients(server);
    TestClient& host = clients.Connected();
    ASSERT_TRUE(clients.PumpUntil([&] { return host.rec.Saw("connected"); }));
    EXPECT_TRUE(host.mp->OffersServerRun());
    host.mp->CreateRoom("kept", ServerRunOptions(), "myLobby");
    ASSERT_TRUE(clients.PumpUntil([&] { return host.rec.Saw("joined_room"); }));
    const NetRoom before = *host.mp->CurrentRoom();
    ASSERT_TRUE(before.serverRun());
    EXPECT_EQ(before.seatKey.size(), 64u);
    EXPECT_FALSE(host.mp->IsMasterClient()) << "the server is the master";
    const int actor = host.mp->LocalPlayer().actor;
    const std::string userId = host.mp->LocalPlayer().userId;

    TestClient& mate = clients.Connected();
    mate.mp->JoinRoom("kept");
    ASSERT_TRUE(clients.PumpUntil([&] { return mate.rec.Saw("joined_room"); }));
    EXPECT_TRUE(mate.mp->CurrentRoom()->serverRun());
    EXPECT_NE(mate.mp->CurrentRoom()->seatKey, before.seatKey) << "a key of its own";

    // The host's connection is lost; a new connection takes the seat back with the key.
    host.mp->Disconnect();  // the connection ends without leaving the room
    ASSERT_TRUE(clients.PumpUntil([&] { return mate.rec.Saw("left:" + std::to_string(actor)); }));
    TestClient& back = clients.Connected();
    ASSERT_TRUE(clients.PumpUntil([&] { return back.rec.Saw("connected"); }));
    EXPECT_NE(back.mp->UserId(), userId) << "a new connection, a new id";
    back.mp->RejoinRoom("kept", std::string(64, '0'), false);
    ASSERT_TRUE(clients.PumpUntil([&] { return back.rec.Saw("join_failed:not_found"); }));
    back.mp->RejoinRoom("kept", before.seatKey, false);
    ASSERT_TRUE(clients.PumpUntil([&] { return back.rec.Saw("joined_room"); }));
    EXPECT_EQ(back.mp->LocalPlayer().actor, actor);
    EXPECT_EQ(back.mp->LocalPlayer().userId, userId) << "the seat's id, not the connection's";
    EXPECT_NE(back.mp->CurrentRoom()->seatKey, before.seatKey) << "a new key for the new entry";
    EXPECT_FALSE(back.mp->IsMasterClient());
}

TEST(ServerRunClient, AfterTheGraceTheKeyOpensNothing) {
    ServerRunBackend server;
    std::string error;
    ASSERT_TRUE(server.Start("0.2", error)) << error;
    Clients clients(server);
    TestClient& host = clients.Connected();
    TestClient& mate = clients.Connected();
    ASSERT_TRUE(clients.PumpUntil([&] { return host.rec.Saw("connected"); }));
    host.mp->CreateRoom("brief", ServerRunOptions(), "myLobby");
    ASSERT_TRUE(clients.PumpUntil([&] { return host.rec.Saw("joined_room"); }));
    const std::string key = host.mp->CurrentRoom()->seatKey;
    const int actor = host.mp->LocalPlayer().actor;
    ASSERT_TRUE(clients.PumpUntil([&] { return mate.rec.Saw("connected"); }));
    mate.mp->JoinRoom("brief");
    ASSERT_TRUE(clients.PumpUntil([&] { return mate.rec.Saw("joined_room"); }));
    host.mp->Disconnect();  // the connection ends without leaving the room
    // The seat is held, then given up: the second departure of the same actor.
    ASSERT_TRUE(
        clients.PumpUntil([&] { return mate.rec.Count("left:" + std::to_string(actor)) == 2; }));
    TestClient& late = clients.Connected();
    ASSERT_TRUE(clients.PumpUntil([&] { return late.rec.Saw("connected"); }));
    late.mp->RejoinRoom("brief", key, false);
    ASSERT_TRUE(clients.PumpUntil([&] { return late.rec.Saw("join_failed:not_found"); }));
}

}  // namespace
}  // namespace fs::testing
