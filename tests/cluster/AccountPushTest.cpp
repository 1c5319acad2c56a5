// The changes of an account reach its connections on every node of a cluster: two
// foursets-server nodes over one real Redis and one real PostgreSQL; and the messages the nodes
// exchange for it.
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <string>

#include "accounts/AccountPeer.h"
#include "accounts/AccountTestSupport.h"
#include "cluster/RedisProcess.h"
#include "net/ChildServer.h"
#include "protocol/AccountCodec.h"
#include "server/cluster/AccountBus.h"
#include "support/PostgresProcess.h"

namespace fs::testing {
namespace {

namespace p = protocol;
using server::cluster::AccountMessage;
using server::cluster::DecodeAccountMessage;
using server::cluster::EncodeAccountMessage;

constexpr const char* kPassword = "correct horse battery";
constexpr double kPatience = 60;  // seconds an awaited event may take on a loaded machine

TEST(AccountMessageTest, ChangesGoAndComeBackAndAnythingElseIsRefused) {
    AccountMessage m;
    m.node = "node1";
    m.news.account = 42;
    m.news.changed = {{"NICKNAME", std::string("two\nlines"), 7}, {"COIN", 15005.0, 8}};
    m.news.sessionsEnded = "password_changed";
    auto back = DecodeAccountMessage(EncodeAccountMessage(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->node, "node1");
    EXPECT_EQ(back->news.account, 42);
    EXPECT_FALSE(back->stale);
    ASSERT_EQ(back->news.changed.size(), 2u);
    EXPECT_EQ(std::get<std::string>(back->news.changed[0].value), "two\nlines");
    EXPECT_EQ(back->news.changed[1].seq, 8);
    EXPECT_EQ(back->news.sessionsEnded, "password_changed");

    const std::string signedIn =
        p::EncodeAccount(p::AccountReply{p::SignedIn{1, "alice", std::string(64, 'a'), 9}});
    const std::string expired = p::EncodeAccount(p::AccountReply{p::SessionEnded{"expired"}});
    for (const std::string& bad :
         {std::string(""), std::string("node1\n42"), std::string("\n42\nnews"),
          std::string("node1\n0\nnews"), std::string("node1\n4x\nnews"),
          std::string("node1\n42\nall"), "node1\n42\nnews\n" + signedIn,
          "node1\n42\nnews\n" + expired, std::string("node1\n42\nnews\n{")}) {
        EXPECT_FALSE(DecodeAccountMessage(bad)) << bad;
    }
}

// The next message pushed to `peer`, waiting for it at most kPatience.
p::AccountReply NextPush(AccountPeer& peer) {
    if (!peer.HasData()) {
        pollfd pfd{peer.fd(), POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(kPatience * 1000)) <= 0) {
            ADD_FAILURE() << "nothing was pushed";
            return p::AccountRefused{};
        }
    }
    return peer.NextPushed();
}

// Pushes to `peer` up to the change of `key` to `value`, which it returns (a catch-up may
// push entries again that the device has already heard).
p::ProfileEntry PushedChange(AccountPeer& peer, const std::string& key,
                             const p::ProfileValue& value) {
    for (;;) {
        p::AccountReply reply = NextPush(peer);
        auto* changed = std::get_if<p::ProfileChanged>(&reply);
        if (!changed) {
            ADD_FAILURE() << "not a change: " << p::EncodeAccount(reply);
            return {};
        }
        if (changed->entry.key == key && changed->entry.value == value)
            return changed->entry;
    }
}

// The reason of the next session_ended pushed to `peer` (changes before it are passed over:
// a catch-up may come first).
std::string EndOf(AccountPeer& peer) {
    for (;;) {
        p::AccountReply reply = NextPush(peer);
        if (std::holds_alternative<p::ProfileChanged>(reply))
            continue;
        auto* ended = std::get_if<p::SessionEnded>(&reply);
        if (!ended) {
            ADD_FAILURE() << "not an end: " << p::EncodeAccount(reply);
            return "";
        }
        return ended->reason;
    }
}

// Reads the node's log up to a line holding `text`; whether it came.
bool SawLine(ChildServer& node, const std::string& text) {
    while (auto line = node.NextLine(kPatience)) {
        if (line->find(text) != std::string::npos)
            return true;
    }
    return false;
}

p::WriteProfile Write(std::string key, bool add, p::ProfileValue value) {
    p::WriteProfile w;
    w.key = std::move(key);
    w.add = add;
    w.value = std::move(value);
    return w;
}

TEST(AccountPushTest, AChangeOnOneNodeReachesTheDeviceOnAnotherAlsoAfterRedisComesBack) {
    RedisProcess redis;
    PostgresProcess postgres;
    std::string error;
    ASSERT_TRUE(redis.Start(error)) << error;
    ASSERT_TRUE(postgres.Start(error)) << error;
    ASSERT_TRUE(postgres.CreateDatabase("accounts", error)) << error;
    ChildServer a, b;
    for (ChildServer* node : {&a, &b}) {
        ASSERT_TRUE(
            node->Start(QuickAccountServer(postgres.Uri("accounts"),
                                           {"--cluster", redis.url(), "--cluster-expiry", "1"}),
                        error))
            << error;
        ASSERT_TRUE(SawLine(*node, "accounts: hearing other nodes' account changes"));
    }
    AccountPeer onA(a.port()), onB(b.port());
    onA.AskFor<p::SignedIn>(p::SignUp{0, "alice", kPassword});
    onB.AskFor<p::SignedIn>(p::SignIn{0, "alice", kPassword});

    const p::ProfileWritten nick =
        onA.AskFor<p::ProfileWritten>(Write("NICKNAME", false, std::string("from A")));
    EXPECT_EQ(PushedChange(onB, "NICKNAME", std::string("from A")).seq, nick.entry.seq);

    // Without Redis the change is still stored and answered; once Redis is back, the device
    // on the other node is caught up, and pushes go on.
    redis.Kill();
    ASSERT_TRUE(SawLine(b, "accounts: Redis connection lost"));
    const p::ProfileWritten coins = onA.AskFor<p::ProfileWritten>(Write("COIN", true, 5.0));
    EXPECT_EQ(std::get<double>(coins.entry.value), 15005.0);
    ASSERT_TRUE(redis.Start(error)) << error;
    ASSERT_TRUE(SawLine(b, "accounts: hearing other nodes' account changes"));
    EXPECT_EQ(PushedChange(onB, "COIN", 15005.0).seq, coins.entry.seq);

    onA.AskFor<p::ProfileWritten>(Write("NICKNAME", false, std::string("again")));
    PushedChange(onB, "NICKNAME", std::string("again"));

    // A password change while Redis is away: once it is back, the session on the other node
    // that the change ended is signed out there, and one begun there since goes on.
    redis.Kill();
    ASSERT_TRUE(SawLine(b, "accounts: Redis connection lost"));
    const std::string next = "another good password";
    onA.AskFor<p::SignedIn>(p::ChangePassword{0, kPassword, next});
    AccountPeer since(b.port());
    since.AskFor<p::SignedIn>(p::SignIn{0, "alice", next});
    ASSERT_TRUE(redis.Start(error)) << error;
    EXPECT_EQ(EndOf(onB), "signed_out");
    EXPECT_EQ(onB.RefusalOf(p::GetProfile{0}), p::acc::kNotSignedIn);
    since.AskFor<p::ProfileSnapshot>(p::GetProfile{0});

    // A sign-out on one node ends the session on the other.
    onA.AskFor<p::SignedOut>(p::SignOut{0});
    EXPECT_EQ(EndOf(since), "signed_out");
    EXPECT_EQ(since.RefusalOf(p::GetProfile{0}), p::acc::kNotSignedIn);
}

}  // namespace
}  // namespace fs::testing
