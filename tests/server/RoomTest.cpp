// The server's own pieces without a network: how rooms hold their members, and the growing
// wait after wrong passwords (on virtual time).
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "protocol/Codec.h"
#include "server/PasswordGuard.h"
#include "server/Room.h"
#include "server/RoomServer.h"
#include "server/Session.h"

namespace fs::server {
namespace {

TEST(Room, HoldsItsMembersWeakly) {
    boost::asio::io_context io;
    RoomServer server(io, ServerConfig{});
    auto session = std::make_shared<Session>(boost::asio::ip::tcp::socket(io), server);
    protocol::CreateRoom create;
    create.room = "weak";
    std::shared_ptr<Room> room;
    ASSERT_EQ(server.directory().Create(server.placement().BookAt(io), server.codec(), create,
                                        session, "u1", "127.0.0.1", room),
              Directory::CreateOutcome::Created);
    io.run();  // delivers the snapshot to the session's queue
    EXPECT_EQ(session.use_count(), 1) << "the room keeps its creator alive";
    std::weak_ptr<Session> weak = session;
    session.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(PasswordGuard, WaitsGrowPerAddressAndPerRoom) {
    PasswordGuard guard(1, 8, 600);
    double now = 100;
    EXPECT_EQ(guard.Book("a", "r", now), 0) << "no failure yet";
    guard.Failed("a", "r", now);
    // Each further failure doubles the wait, up to the maximum.
    const double waits[] = {1, 2, 4, 8, 8};
    for (double expected : waits) {
        const double wait = guard.Book("a", "r", now);
        EXPECT_DOUBLE_EQ(wait, expected);
        now += wait;
        guard.Failed("a", "r", now);
    }
    // The address waits on another room, and the room for another address; neither holds up
    // the others.
    EXPECT_GT(guard.Book("a", "other", now), 0);
    EXPECT_GT(guard.Book("b", "r", now), 0);
    EXPECT_EQ(guard.Book("b", "other", now), 0);
    EXPECT_EQ(guard.Book("c", "other room", now), 0);
    // Failures are forgotten in time.
    EXPECT_EQ(guard.Book("a", "third", now + 1000), 0);
}

TEST(PasswordGuard, AttemptsAtOnceAreSpacedOut) {
    PasswordGuard guard(1, 60, 600);
    guard.Failed("a", "r", 0);
    guard.Failed("a", "r", 0);  // two failures: the wait is 2
    // Forty attempts at the same moment are checked one after another.
    double last = -1;
    for (int i = 0; i < 40; ++i) {
        const double wait = guard.Book("a", "r", 0);
        EXPECT_GT(wait, last);
        last = wait;
    }
    EXPECT_GE(last, 39 * 2);
}

}  // namespace
}  // namespace fs::server
