// The server's write path, over ws:// and wss://: the frames queued for a connection while a
// write is in flight go out together in the next write, framed by the server itself beneath the
// WebSocket layer, which writes its own control frames on the same connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/ChildServer.h"
#include "net/TestCertificates.h"
#include "server/RawClient.h"

namespace fs::testing {
namespace {

namespace p = protocol;

constexpr std::size_t kBytes = 4000;  // of each call's argument

class WritePath : public ::testing::TestWithParam<bool> {
  protected:
    bool tls() const { return GetParam(); }

    void StartServer(std::vector<std::string> args) {
        if (tls()) {
            const TestCertificates& certs = Certificates();
            ASSERT_TRUE(certs.ok()) << certs.error;
            args.insert(args.end(), {"--tls-cert", certs.serverCert, "--tls-key", certs.serverKey});
        }
        std::string error;
        ASSERT_TRUE(m_server.Start(args, error)) << error;
    }

    // A greeted client; with `receiveBuffer` a small window, so that the server's writes to it
    // stay in flight while it does not read.
    std::unique_ptr<RawClient> Greeted(int receiveBuffer = 0) {
        RawClient::Options options;
        options.tls = tls();
        options.receiveBuffer = receiveBuffer;
        auto c = std::make_unique<RawClient>(m_server.port(), options);
        EXPECT_TRUE(c->ok());
        EXPECT_FALSE(c->Greet().empty());
        return c;
    }

    // `reader` (which reads nothing for now) and `sender` in one room.
    void Pair(RawClient& reader, RawClient& sender) {
        p::CreateRoom create;
        create.room = "pair";
        reader.Send(create);
        ASSERT_TRUE(reader.ReadUntil<p::JoinedRoom>());
        sender.Send(p::JoinRoom{"pair", "", {}});
        ASSERT_TRUE(sender.ReadUntil<p::JoinedRoom>());
        ASSERT_TRUE(reader.ReadUntil<p::PlayerEntered>());
    }

    // Calls "n" first…first+count-1 with kBytes of argument each from `sender` to the
    // others, then a call "queued" through the server to everyone: once that is back, the
    // server has queued all. Whether the other member left meanwhile.
    static bool Flood(RawClient& sender, int first, int count) {
        const std::string filler(kBytes, 'f');
        for (int i = first; i < first + count; ++i)
            sender.Send(
                p::Call{"n", {p::Value{std::int64_t{i}}, p::Value{filler}}, p::Target::Others, 0});
        sender.Send(p::Call{"queued", {}, p::Target::AllViaServer, 0});
        bool left = false;
        while (auto m = sender.Read()) {
            left = left || std::holds_alternative<p::PlayerLeft>(*m);
            if (auto* rpc = std::get_if<p::Rpc>(&*m); rpc && rpc->method == "queued")
                return left;
        }
        ADD_FAILURE() << "the sender's own call did not come back";
        return left;
    }

    // Reads calls "n" until one named `until` (true) or until `most` have come (false),
    // checking that they come whole and in order from `next` on, which they advance; the calls
    // "queued" are skipped.
    static bool ReadCalls(RawClient& reader, const std::string& until, int& next,
                          int most = 1 << 30) {
        for (int read = 0; read < most;) {
            auto rpc = reader.ReadUntil<p::Rpc>();
            if (!rpc) {
                ADD_FAILURE() << "no " << until << " after " << next << " calls";
                return false;
            }
            if (rpc->method == until)
                return true;
            if (rpc->method == "queued")
                continue;
            if (rpc->method != "n" || rpc->args.size() != 2) {
                ADD_FAILURE() << "not a call of the flood: " << rpc->method;
                return false;
            }
            EXPECT_EQ(std::get<std::int64_t>(rpc->args[0]), next) << "out of order";
            EXPECT_EQ(std::get<std::string>(rpc->args[1]).size(), kBytes);
            ++next;
            ++read;
        }
        return false;
    }

    ChildServer m_server;
};

// More than the kernel's buffers of the connection hold (the server's send buffer may grow to
// 4 MiB), well within the queue: the server's write to a reader that does not read stays in
// flight, and the rest queues behind.
constexpr int kFlood = 1500;  // 6 MB
const std::vector<std::string> kLongQueue = {
    "--max-queued-bytes", "16777216", "--rate", "100000", "--burst", "100000",
    "--relay-rate",       "1e9"};

TEST_P(WritePath, FramesQueuedBehindAWriteArriveWholeAndInOrderWithThePongBetween) {
    StartServer(kLongQueue);
    auto reader = Greeted(4096);
    auto sender = Greeted();
    Pair(*reader, *sender);
    Flood(*sender, 0, kFlood);
    // The write that was in flight ends once a few calls are read, and the next takes all
    // the rest: most of it is still to be written when the ping comes. The pong has to wait
    // for that write and must not cut into it; the reader's call after its ping is read by
    // the server only once the pong is out.
    int next = 0;
    ReadCalls(*reader, "none", next, 20);
    reader->Ping();
    reader->Send(p::Call{"after_ping", {}, p::Target::AllViaServer, 0});
    EXPECT_TRUE(ReadCalls(*reader, "after_ping", next));
    EXPECT_EQ(next, kFlood);
    EXPECT_EQ(reader->pongs(), 1);
    // And the stream goes on.
    Flood(*sender, next, 10);
    EXPECT_TRUE(ReadCalls(*reader, "queued", next));
    EXPECT_EQ(next, kFlood + 10);
}

TEST_P(WritePath, TheCloseComesAfterEveryFrameQueuedBeforeIt) {
    // A fatal error while a long queue is still being written: the reader gets every frame
    // queued before it, then the error, then the close. The close timeout, which runs from
    // the error, is long here: on a loaded machine the 6 MB may take more than its default.
    std::vector<std::string> options = kLongQueue;
    options.insert(options.end(), {"--close-timeout", "60"});
    StartServer(options);
    auto reader = Greeted(4096);
    auto sender = Greeted();
    Pair(*reader, *sender);
    Flood(*sender, 0, kFlood);
    reader->Send(p::Call{std::string(100, 'm'), {}, p::Target::Others, 0});  // over the limit
    int next = 0;
    EXPECT_TRUE(ReadCalls(*reader, "queued", next));
    EXPECT_EQ(next, kFlood);
    auto error = reader->ReadUntil<p::Error>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "over_limit");
    EXPECT_TRUE(reader->ClosedWithin(10));
    EXPECT_EQ(reader->closeReason(), "over_limit");
}

TEST_P(WritePath, AReaderTooSlowForItsQueueIsDroppedAndTheSenderGoesOn) {
    StartServer({"--max-queued-bytes", "65536", "--max-room-props-bytes", "8192",
                 "--max-player-props-bytes", "4096", "--max-buffered-bytes", "8192",
                 "--max-list-bytes", "8192", "--rate", "100000", "--burst", "100000",
                 "--relay-rate", "1e9"});
    auto reader = Greeted(4096);
    auto sender = Greeted();
    Pair(*reader, *sender);
    bool left = false;
    for (int round = 0; round < 100 && !left; ++round)
        left = Flood(*sender, round * 50, 50);
    EXPECT_TRUE(left) << "the reader was never dropped";
    EXPECT_TRUE(reader->ClosedWithin(10));
    sender->Send(p::Call{"alone", {}, p::Target::AllViaServer, 0});
    auto alone = sender->ReadUntil<p::Rpc>();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->method, "alone");
}

INSTANTIATE_TEST_SUITE_P(Transports, WritePath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tls" : "Plain";
                         });

}  // namespace
}  // namespace fs::testing
