// The directory of a cluster against a real redis-server: names unique across nodes, a dead
// node's rooms leaving, Redis going away and coming back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cluster/RedisProcess.h"
#include "server/cluster/ClusterDirectory.h"

namespace fs::testing {
namespace {

using server::cluster::ClusterDirectory;
using server::cluster::DecodeListed;
using server::cluster::EncodeListed;
using server::cluster::ListedRoom;
using namespace std::chrono_literals;

// Each test gets a fresh redis-server and plays several nodes in one process, one ClusterDirectory
// object per node id. The tests give these objects nothing in common but that Redis, so what one
// node learns of another has to come through it. The usual path is to claim a name, publish the
// room under it, then read it back through another node.
class ClusterDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_redis.Start(error)) << error;
    }
    // The node is handed over only after a first Beat, where an empty string means success.
    // Nothing here connects to the ws address; it ends in the id so that a WhereIs answer shows
    // which node it names. A test about expiry passes a short one instead of the 60 s.
    std::unique_ptr<ClusterDirectory> Node(const std::string& id,
                                           std::chrono::milliseconds expiry = 60s) {
        auto node = std::make_unique<ClusterDirectory>(
            server::cluster::RedisAddress{"127.0.0.1", m_redis.port()}, id,
            "ws://127.0.0.1:1/" + id, expiry, 2000ms);
        EXPECT_EQ(node->Beat(), "");
        return node;
    }
    static ListedRoom Listed(const std::string& name) {
        ListedRoom room;
        room.name = name;
        room.lobby = "";
        room.entry = "{\"room\":\"" + name + "\"}";
        return room;
    }
    // A failed listing also returns false, but the EXPECT_TRUE inside fails the test first, so a
    // check that a room is gone cannot pass merely because Redis did not answer.
    static bool Lists(ClusterDirectory& node, const std::string& name) {
        std::string error;
        auto rooms = node.Rooms(error);
        EXPECT_TRUE(rooms) << error;
        for (const ListedRoom& r : rooms.value_or(std::vector<ListedRoom>{})) {
            if (r.name == name)
                return true;
        }
        return false;
    }
    RedisProcess m_redis;
};

TEST_F(ClusterDirectoryTest, TwoNodesRacingForOneNameOneWins) {
    auto a = Node("a");
    auto b = Node("b");
    for (int round = 0; round < 20; ++round) {
        const std::string name = "race" + std::to_string(round);
        // Both threads spin on this flag, so neither claims before both have been created and the
        // two claims come close together.
        std::atomic<bool> go{false};
        std::optional<bool> wonA;
        std::optional<bool> wonB;
        std::string errorA;
        std::string errorB;
        std::thread ta([&] {
            while (!go) {
            }
            wonA = a->Claim(name, errorA);
        });
        std::thread tb([&] {
            while (!go) {
            }
            wonB = b->Claim(name, errorB);
        });
        go = true;
        ta.join();
        tb.join();
        // This asks whether both claims got an answer at all, not who won; the values are compared
        // on the next line.
        ASSERT_TRUE(wonA && wonB) << errorA << errorB;
        EXPECT_NE(*wonA, *wonB) << name;
        std::string error;
        // Claiming again changes nothing: if a won, it gets true for its own name, and if b won, a
        // still gets false.
        EXPECT_EQ(a->Claim(name, error), *wonA) << "claiming a name held already";
    }
}

TEST_F(ClusterDirectoryTest, EveryNodeListsEveryNodesRoomsAndFindsWhereTheyLive) {
    auto a = Node("a");
    auto b = Node("b");
    std::string error;
    ASSERT_EQ(a->Claim("on-a", error), true);
    ASSERT_EQ(a->Publish(Listed("on-a")), "");
    ASSERT_EQ(b->Claim("on-b", error), true);
    // An invisible room is still listed, with its flag, so leaving it out is up to the caller.
    ListedRoom hidden = Listed("on-b");
    hidden.visible = false;
    ASSERT_EQ(b->Publish(hidden), "");
    auto rooms = b->Rooms(error);
    ASSERT_TRUE(rooms) << error;
    ASSERT_EQ(rooms->size(), 2u);
    EXPECT_EQ((*rooms)[0].name, "on-a");
    EXPECT_EQ((*rooms)[0].node, "a");
    EXPECT_EQ((*rooms)[0].entry, "{\"room\":\"on-a\"}");
    EXPECT_FALSE((*rooms)[1].visible);
    EXPECT_EQ(b->WhereIs("on-a", error), "ws://127.0.0.1:1/a");
    EXPECT_EQ(b->WhereIs("nowhere", error), "");

    ASSERT_EQ(a->Release("on-a"), "");
    EXPECT_FALSE(Lists(*b, "on-a"));
    EXPECT_EQ(b->Claim("on-a", error), true) << "a released name is free";
    // b holds on-a and on-b by now and releases neither by name; Leave alone must drop its rooms
    // and free the names.
    ASSERT_EQ(b->Leave(), "");
    EXPECT_FALSE(Lists(*a, "on-b"));
    EXPECT_EQ(a->Claim("on-b", error), true);
}

TEST_F(ClusterDirectoryTest, ADeadNodesRoomsLeaveAndItsNamesComeFree) {
    auto dying = Node("dying", 300ms);
    auto alive = Node("alive");
    std::string error;
    ASSERT_EQ(dying->Claim("orphan", error), true);
    ASSERT_EQ(dying->Publish(Listed("orphan")), "");
    ASSERT_TRUE(Lists(*alive, "orphan"));
    ASSERT_EQ(alive->Claim("orphan", error), false) << "held by a live node";
    // The dying node beats no more: its key expires, and with it its rooms.
    dying.reset();
    // Polling ends as soon as the room is gone, and the 20 s only bound a slow machine. The loop
    // may also end at the deadline, hence the check repeated after it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Lists(*alive, "orphan") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(Lists(*alive, "orphan"));
    EXPECT_EQ(alive->Claim("orphan", error), true);
}

TEST_F(ClusterDirectoryTest, WithoutRedisEveryCallSaysWhyAndItGoesOnWhenRedisReturns) {
    auto a = Node("a");
    std::string error;
    ASSERT_EQ(a->Claim("kept", error), true);
    ASSERT_EQ(a->Publish(Listed("kept")), "");
    m_redis.Kill();
    EXPECT_NE(a->Beat(), "");
    // Claim has three answers: true for held by this node, false for held by another, and nullopt
    // when Redis could not be asked.
    EXPECT_EQ(a->Claim("new", error), std::nullopt);
    EXPECT_NE(error.find("Redis"), std::string::npos) << error;
    // Emptied so that the text checked below can only come from Rooms.
    error.clear();
    EXPECT_EQ(a->Rooms(error), std::nullopt);
    EXPECT_FALSE(error.empty());
    // Redis comes back empty (nothing was saved): the node beats and publishes its rooms again.
    ASSERT_TRUE(m_redis.Start(error)) << error;
    // The same object is used again after the restart, without building a new node.
    EXPECT_EQ(a->Beat(), "");
    EXPECT_EQ(a->Claim("kept", error), true);
    EXPECT_EQ(a->Publish(Listed("kept")), "");
    EXPECT_TRUE(Lists(*a, "kept"));
}

TEST(ListedRoomText, RoundTripsAndRefusesWhatItDidNotWrite) {
    ListedRoom room;
    room.name = "n";
    room.node = "x";
    // The colons here and in the owner, and the entry that starts like a length, would mislead a
    // decoder that merely splits at colons.
    room.lobby = "lobby:with:colons1";
    room.owner = "::1";
    room.visible = false;
    room.entry = "0:entry";
    auto back = DecodeListed("n", "x", EncodeListed(room));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lobby, room.lobby);
    EXPECT_EQ(back->owner, room.owner);
    EXPECT_EQ(back->visible, false);
    EXPECT_EQ(back->entry, room.entry);
    // Among these, 3:ab announces three characters but brings two, and 99999999:a1 announces far
    // more than the text holds.
    for (const char* bad : {"", ":", "x:1", "3:ab", "3:abc", "3:abc2{}", "3:abc0:", "3:abc0:2{}",
                            "99999999:a1", "1:a99999999:b1"})
        EXPECT_FALSE(DecodeListed("n", "x", bad)) << bad;
}

}  // namespace
}  // namespace fs::testing
