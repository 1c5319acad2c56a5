// foursets-server against clients that play by the frame but not by the game: each case is an
// attack within the documented limits, and checks that the attacker gets nowhere while a room
// of bystanders goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include "net/ChildServer.h"
#include "server/RawClient.h"

namespace fs::testing {
namespace {

namespace p = protocol;

std::string Zeros(std::size_t n) {
    return std::string(n, '0');
}

// One text frame as a client sends it, masked with a key of zeros (so the payload reads as it
// is); `fin` false leaves its message open. Short payloads only.
std::string MaskedFrame(const std::string& payload, bool fin) {
    std::string frame;
    frame += static_cast<char>((fin ? 0x80 : 0) | 1);
    frame += static_cast<char>(0x80 | payload.size());
    frame += std::string(4, '\0');
    return frame + payload;
}

class Hostile : public ::testing::Test {
  protected:
    void StartServer(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--threads") == args.end())
            args.insert(args.end(), {"--threads", "2"});
        std::string error;
        ASSERT_TRUE(m_server.Start(args, error)) << error;
    }

    // A greeted client from `from`.
    std::unique_ptr<RawClient> Greeted(const std::string& from = "127.0.0.1",
                                       int receiveBuffer = 0) {
        RawClient::Options options;
        options.from = from;
        options.receiveBuffer = receiveBuffer;
        auto c = std::make_unique<RawClient>(m_server.port(), options);
        EXPECT_TRUE(c->ok());
        EXPECT_FALSE(c->Greet().empty());
        return c;
    }

    // `c` creates `name` and is in it; false when refused.
    static bool Create(RawClient& c, const std::string& name, p::RoomOptions options = {}) {
        p::CreateRoom create;
        create.room = name;
        create.lobby = "myLobby";
        create.options = std::move(options);
        c.Send(create);
        while (auto m = c.Read()) {
            if (std::holds_alternative<p::JoinedRoom>(*m))
                return true;
            if (std::holds_alternative<p::JoinFailed>(*m))
                return false;
        }
        return false;
    }

    // `c` tries to join; "joined" or the failure's name, "" when nothing came.
    static std::string Join(RawClient& c, const std::string& name, const std::string& password = "",
                            double seconds = 10) {
        c.Send(p::JoinRoom{name, password, {}});
        while (auto m = c.Read(seconds)) {
            if (std::holds_alternative<p::JoinedRoom>(*m))
                return "joined";
            if (auto* f = std::get_if<p::JoinFailed>(&*m))
                return p::JoinFailureName(f->reason);
        }
        return "";
    }

    // A room of two from an address of its own, whose calls go round before any attack.
    void StartBystanders() {
        m_bystander = Greeted("127.0.0.200");
        m_mate = Greeted("127.0.0.200");
        ASSERT_TRUE(Create(*m_bystander, "bystanders"));
        ASSERT_EQ(Join(*m_mate, "bystanders"), "joined");
        ASSERT_EQ(CallsGoRound(), "");
    }

    // A few calls all via server of the bystander, each back to it and to its mate in order;
    // "" when all arrived, else who missed which call. The deadline is only there so that a
    // lost call fails the test instead of hanging it.
    std::string CallsGoRound() {
        constexpr double kDeadline = 60;
        for (int i = 0; i < 5; ++i) {
            const std::string tag = "tick" + std::to_string(++m_ticks);
            m_bystander->Send(p::Call{tag, {}, p::Target::AllViaServer, 0});
            for (RawClient* c : {m_bystander.get(), m_mate.get()}) {
                const char* who = c == m_bystander.get() ? "bystander" : "mate";
                while (true) {
                    auto rpc = c->ReadUntil<p::Rpc>(kDeadline);
                    if (!rpc) {
                        return std::string(who) + " missed " + tag + " (closed: \"" +
                               c->closeReason() + "\")";
                    }
                    if (rpc->method == tag)
                        break;
                }
            }
        }
        return "";
    }

    // The bystanders' room goes on through the attack: their calls still go round and neither
    // was dropped.
    void ExpectBystandersUnhurt(const std::string& attack) {
        EXPECT_EQ(CallsGoRound(), "") << attack;
        EXPECT_FALSE(m_bystander->PeerClosedNow()) << attack;
        EXPECT_FALSE(m_mate->PeerClosedNow()) << attack;
    }

    ChildServer m_server;
    std::unique_ptr<RawClient> m_bystander;
    std::unique_ptr<RawClient> m_mate;
    int m_ticks = 0;
};

p::RoomOptions Listed(const std::vector<std::pair<std::string, std::string>>& props) {
    p::RoomOptions options;
    for (const auto& [k, v] : props) {
        options.props[k] = v;
        options.lobbyProps.push_back(k);
    }
    for (int i = 0; i < 5; ++i)
        options.lobbyProps.push_back("L" + std::to_string(i));
    return options;
}

TEST_F(Hostile, RoomListsFitTheQueueWhateverTheRoomsList) {
    StartServer({});
    StartBystanders();
    // Rooms that list five values of 32000 bytes each besides the game's own property: far
    // more than one client's queue for the lot.
    std::vector<std::unique_ptr<RawClient>> owners;
    for (int r = 0; r < 8; ++r) {
        owners.push_back(Greeted());
        ASSERT_TRUE(Create(*owners.back(), "big" + std::to_string(r), Listed({{"C0", "ONLINE"}})));
        for (int i = 0; i < 5; ++i) {
            p::SetRoomProps set;
            set.props["L" + std::to_string(i)] = p::Value{Zeros(32000)};
            set.props["C0"] = p::Value{std::string("ONLINE")};
            owners.back()->Send(set);
        }
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(owners.back()->ReadUntil<p::RoomPropsChanged>());
    }
    std::vector<std::unique_ptr<RawClient>> listers;
    for (int i = 0; i < 4; ++i) {
        listers.push_back(Greeted());
        for (int k = 0; k < 10; ++k)
            listers.back()->Send(p::ListRooms{"myLobby", "C0 = 'ONLINE'"});
    }
    ExpectBystandersUnhurt("room lists");
    for (auto& lister : listers) {
        for (int k = 0; k < 10; ++k) {
            auto list = lister->ReadUntil<p::RoomList>();
            ASSERT_TRUE(list) << "the lister was dropped";
            ASSERT_EQ(list->rooms.size(), 8u);
            EXPECT_EQ(std::get<std::string>(list->rooms[0].props.at("C0")), "ONLINE");
        }
    }
}

TEST_F(Hostile, TheLobbyCannotBePoisoned) {
    // Rooms allowed a megabyte of properties each, all of them listed.
    StartServer({"--max-room-props-bytes", "1048576", "--max-queued-bytes", "2097152",
                 "--relay-rate", "1e9", "--relay-burst", "1e9"});
    std::vector<std::unique_ptr<RawClient>> owners;
    for (int r = 0; r < 2; ++r) {
        owners.push_back(Greeted());
        p::RoomOptions options = Listed({{"C0", "ONLINE"}});
        for (int i = 5; i < 31; ++i)
            options.lobbyProps.push_back("L" + std::to_string(i));
        ASSERT_TRUE(Create(*owners.back(), "poison" + std::to_string(r), options));
        for (int i = 0; i < 31; ++i) {
            p::SetRoomProps set;
            set.props["L" + std::to_string(i)] = p::Value{Zeros(32000)};
            owners.back()->Send(set);
        }
        for (int i = 0; i < 31; ++i)
            ASSERT_TRUE(owners.back()->ReadUntil<p::RoomPropsChanged>());
    }
    auto lister = Greeted();
    lister->Send(p::ListRooms{"myLobby", "C0 = 'ONLINE'"});
    auto list = lister->ReadUntil<p::RoomList>();
    ASSERT_TRUE(list) << "the lister was dropped";
    EXPECT_EQ(list->rooms.size(), 2u);
    EXPECT_LE(lister->lastBytes(), 128u * 1024);
}

TEST_F(Hostile, AListIsCutToItsBytesAndListersAreRateLimited) {
    StartServer({"--max-list-bytes", "4096", "--max-listed-bytes", "1024", "--list-rate", "0.01",
                 "--list-burst", "2"});
    std::vector<std::unique_ptr<RawClient>> owners;
    for (int r = 0; r < 10; ++r) {
        owners.push_back(Greeted());
        // A property that would take the listed bytes past 1024 is left out; one after it
        // that fits is listed.
        ASSERT_TRUE(Create(*owners.back(), "r" + std::to_string(r),
                           Listed({{"C0", Zeros(700)}, {"BIG", Zeros(1000)}, {"S", "s"}})));
    }
    auto lister = Greeted();
    lister->Send(p::ListRooms{"myLobby", ""});
    auto list = lister->ReadUntil<p::RoomList>();
    ASSERT_TRUE(list);
    EXPECT_LE(lister->lastBytes(), 4096u);
    ASSERT_GE(list->rooms.size(), 2u);
    ASSERT_LT(list->rooms.size(), 10u);
    for (std::size_t i = 0; i < list->rooms.size(); ++i) {
        EXPECT_EQ(list->rooms[i].name, "r" + std::to_string(i)) << "a prefix in name order";
        EXPECT_EQ(list->rooms[i].props.count("BIG"), 0u);
        EXPECT_EQ(list->rooms[i].props.count("S"), 1u);
    }
    lister->Send(p::ListRooms{"myLobby", ""});
    ASSERT_TRUE(lister->ReadUntil<p::RoomList>());
    lister->Send(p::ListRooms{"myLobby", ""});
    auto refused = lister->ReadUntil<p::RoomListRefused>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, "too many room lists");
}

TEST_F(Hostile, AMemberCannotFillARoomPastWhatAJoinerReceives) {
    StartServer({"--relay-rate", "1e9", "--relay-burst", "1e9"});
    auto owner = Greeted();
    auto filler = Greeted();
    ASSERT_TRUE(Create(*owner, "full"));
    ASSERT_EQ(Join(*filler, "full"), "joined");
    // Only the master changes the room's properties: a member is refused and stays.
    p::SetRoomProps fee;
    fee.props["FEE"] = p::Value{std::string("99999")};
    filler->Send(fee);
    auto refused = filler->ReadUntil<p::Error>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, "not_master");
    EXPECT_FALSE(refused->fatal);
    for (int i = 0; i < 31; ++i) {
        p::SetRoomProps set;
        set.props["P" + std::to_string(i)] = p::Value{Zeros(32000)};
        owner->Send(set);
    }
    auto error = owner->ReadUntil<p::Error>();
    ASSERT_TRUE(error) << "the room took 31 values of 32000 bytes";
    EXPECT_EQ(error->code, "over_limit");
    auto joiner = Greeted();
    EXPECT_EQ(Join(*joiner, "full"), "joined") << "the snapshot fits the joiner's queue";
}

TEST_F(Hostile, BufferedCallsAreBoundedByTheirBytes) {
    StartServer({});
    StartBystanders();
    auto owner = Greeted();
    auto caller = Greeted();
    ASSERT_TRUE(Create(*owner, "calls"));
    ASSERT_EQ(Join(*caller, "calls"), "joined");
    // A call of 32000 zeros: under 64 KB on the wire, far more once decoded. A member's share
    // of the buffer is a sixth of it, the master's half: each is refused past its own.
    const p::Call zeros{"Z", std::vector<p::Value>(32000, p::Value{std::int64_t{0}}),
                        p::Target::AllBuffered, 0};
    for (int i = 0; i < 3; ++i)
        owner->Send(zeros);
    caller->Send(zeros);
    for (RawClient* c : {owner.get(), caller.get()}) {
        auto error = c->ReadUntil<p::Error>();
        ASSERT_TRUE(error) << "more than its share was kept";
        EXPECT_EQ(error->code, "buffer_full");
        EXPECT_FALSE(error->fatal) << "refused, not cut off";
    }
    ExpectBystandersUnhurt("buffered calls");

    auto joiner = Greeted();
    ASSERT_EQ(Join(*joiner, "calls"), "joined");
    joiner->Send(p::Call{"Barrier", {}, p::Target::AllViaServer, 0});
    int replayed = 0;
    while (auto rpc = joiner->ReadUntil<p::Rpc>()) {
        if (rpc->method == "Barrier")
            break;
        ++replayed;
    }
    EXPECT_GE(replayed, 1);
    EXPECT_LE(replayed, 4) << "at most 256 KiB of calls";
}

TEST_F(Hostile, AFloodingMemberIsRefusedItsExcessAndItsRoomMatesKeepTheirSeats) {
    StartServer({});
    StartBystanders();
    // Two mates that read nothing for now, with small windows, as readers far slower than the
    // flood would be.
    auto host = Greeted("127.0.0.3", 4096);
    auto reader = Greeted("127.0.0.4", 4096);
    auto flooder = Greeted("127.0.0.5");
    ASSERT_TRUE(Create(*host, "flood"));
    ASSERT_EQ(Join(*reader, "flood"), "joined");
    ASSERT_EQ(Join(*flooder, "flood"), "joined");
    // 4.8 MB at the message rate, far past what a reader's queue holds.
    const std::string chunk(60000, 'f');
    for (int i = 0; i < 80; ++i)
        flooder->Send(p::Call{"Flood", {chunk}, p::Target::Others, 0});
    flooder->Send(p::Call{"Barrier", {}, p::Target::AllViaServer, 0});
    int refused = 0;
    bool back = false;
    while (auto m = flooder->Read()) {
        if (auto* e = std::get_if<p::Error>(&*m)) {
            EXPECT_EQ(e->code, "relay_limited");
            EXPECT_FALSE(e->fatal);
            ++refused;
        } else if (auto* rpc = std::get_if<p::Rpc>(&*m); rpc && rpc->method == "Barrier") {
            back = true;
            break;
        }
    }
    ASSERT_TRUE(back) << "the flooder itself was cut off";
    EXPECT_GT(refused, 70);
    ExpectBystandersUnhurt("a flood within a room");
    for (RawClient* mate : {host.get(), reader.get()}) {
        mate->SetReceiveBuffer(1 << 20);  // now read quickly
        int floods = 0;
        bool barrier = false;
        while (auto rpc = mate->ReadUntil<p::Rpc>()) {
            if (rpc->method == "Barrier") {
                barrier = true;
                break;
            }
            ++floods;
        }
        EXPECT_TRUE(barrier) << "a mate was dropped for the flooder's calls";
        EXPECT_LT(floods, 10);
    }
}

TEST_F(Hostile, AFatalErrorReachesAClientThatIsStillSending) {
    // The caller reads nothing for now, with a small window: what the owner sends it first fills
    // the TCP buffers and the server's queue. Then its fifth call names a method longer than
    // names may be, a fatal error that waits behind that queue, while 24 MB of its calls are
    // still to come (its share of the buffer refuses the others, and not fatally). The
    // server reads and drops them meanwhile: otherwise the caller is blocked until the close
    // times out and the connection is reset under it, with the error unread.
    StartServer({"--close-timeout", "20", "--max-queued-bytes", "16777216", "--relay-rate", "1e9",
                 "--relay-burst", "1e9"});
    auto owner = Greeted();
    auto caller = Greeted("127.0.0.1", 4096);
    ASSERT_TRUE(Create(*owner, "calls"));
    ASSERT_EQ(Join(*caller, "calls"), "joined");
    const std::string chunk(60000, 'c');
    for (int i = 0; i < 80; ++i)
        owner->Send(p::Call{"Fill", {chunk}, p::Target::Others, 0});
    owner->Send(p::Call{"Barrier", {}, p::Target::AllViaServer, 0});
    while (auto rpc = owner->ReadUntil<p::Rpc>()) {
        if (rpc->method == "Barrier")
            break;
    }
    const std::string big = p::MakeJsonCodec()->Encode(
        p::ClientMessage{p::Call{"Big", {chunk}, p::Target::AllBuffered, 0}});
    const std::string misnamed = p::MakeJsonCodec()->Encode(
        p::ClientMessage{p::Call{std::string(65, 'm'), {chunk}, p::Target::AllBuffered, 0}});
    for (int i = 0; i < 400; ++i)
        caller->SendText(i == 4 ? misnamed : big);
    caller->SetReceiveBuffer(1 << 20);  // now read quickly
    std::optional<p::Error> error;
    while ((error = caller->ReadUntil<p::Error>()) && !error->fatal) {
        EXPECT_EQ(error->code, "buffer_full");  // its share of the buffer, refused
    }
    ASSERT_TRUE(error) << "the error was lost";
    EXPECT_EQ(error->code, "over_limit");
    while (caller->Read()) {
    }
    EXPECT_EQ(caller->closeReason(), "over_limit");
}

TEST_F(Hostile, ConnectionsThatHoldWithoutPlayingAreCut) {
    StartServer({"--hello-timeout", "0.5", "--frame-timeout", "0.5", "--idle-timeout", "120"});
    StartBystanders();
    struct Case {
        const char* what;
        bool upgrade;
        std::function<void(RawClient&)> begin;
        std::function<void(RawClient&)> keepUp;  // called until the server cuts
    };
    const auto nothing = [](RawClient&) {};
    const std::vector<Case> cases = {
        {"a bare TCP connection", false, nothing, nothing},
        {"half an upgrade", false,
         [](RawClient& c) { c.SendBytes("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"); }, nothing},
        {"pings without hello", true, nothing, [](RawClient& c) { c.Ping(); }},
        {"a message that never ends", true,
         [](RawClient& c) {
             c.Greet();
             c.SendFrame("{\"t\":", false);
         },
         [](RawClient& c) { c.Ping(); }},
        {"a message that never ends behind a whole one in the same write", true,
         [](RawClient& c) {
             c.Greet();
             c.SendBytes(MaskedFrame("{\"lobby\":\"myLobby\",\"t\":\"join_lobby\"}", true) +
                         MaskedFrame("{\"t\":", false));
         },
         nothing},
    };
    for (const Case& k : cases) {
        RawClient::Options options;
        options.upgrade = k.upgrade;
        RawClient c(m_server.port(), options);
        ASSERT_TRUE(c.ok()) << k.what;
        k.begin(c);
        bool closed = false;
        for (int i = 0; i < 100 && !closed; ++i) {
            k.keepUp(c);
            if (c.WaitForData(0.1))
                closed = c.ClosedWithin(10);
        }
        EXPECT_TRUE(closed) << k.what;
    }
    ExpectBystandersUnhurt("idle connections");
}

TEST_F(Hostile, OneAddressHasOnlyItsShareOfConnections) {
    StartServer({"--max-connections-per-address", "3"});
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(Greeted("127.0.0.2"));
    RawClient::Options same;
    same.from = "127.0.0.2";
    RawClient fourth(m_server.port(), same);
    EXPECT_FALSE(fourth.ok());
    auto other = Greeted("127.0.0.3");
    held.clear();
    // Closed connections give their share back.
    bool again = false;
    for (int i = 0; i < 50 && !again; ++i) {
        other->Send(p::JoinLobby{"pace"});
        ASSERT_TRUE(other->ReadUntil<p::JoinedLobby>());
        RawClient retry(m_server.port(), same);
        again = retry.ok() && !retry.Greet().empty();
    }
    EXPECT_TRUE(again);
}

TEST_F(Hostile, DescriptorsAreKeptInReserve) {
    rlimit rl{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    if (rl.rlim_max == RLIM_INFINITY || rl.rlim_max < 16)
        GTEST_SKIP() << "no finite descriptor limit to keep a reserve of";
    // The server raises its limit to the hard one: leave it room for three connections.
    StartServer({"--descriptor-reserve", std::to_string(rl.rlim_max - 3)});
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(Greeted("127.0.0." + std::to_string(10 + i)));
    RawClient::Options options;
    options.from = "127.0.0.20";
    RawClient refused(m_server.port(), options);
    EXPECT_FALSE(refused.ok());
}

TEST_F(Hostile, OneAddressCreatesOnlyItsShareOfRooms) {
    StartServer({"--max-rooms-per-address", "2"});
    std::vector<std::unique_ptr<RawClient>> owners;
    for (int i = 0; i < 3; ++i)
        owners.push_back(Greeted("127.0.0.2"));
    p::RoomOptions hidden;
    hidden.visible = false;
    ASSERT_TRUE(Create(*owners[0], "h0", hidden));
    ASSERT_TRUE(Create(*owners[1], "h1", hidden));
    p::CreateRoom third;
    third.room = "h2";
    owners[2]->Send(third);
    auto failed = owners[2]->ReadUntil<p::JoinFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->reason, p::JoinFailure::ServerFull);
    auto other = Greeted("127.0.0.3");
    EXPECT_TRUE(Create(*other, "h2", hidden)) << "other addresses still create rooms";
    // A room that goes gives its share back.
    owners[0]->Send(p::LeaveRoom{});
    ASSERT_TRUE(owners[0]->ReadUntil<p::LeftRoom>());
    EXPECT_TRUE(Create(*owners[2], "h3", hidden));
}

TEST_F(Hostile, WrongPasswordsMakeTheNextAttemptsWait) {
    StartServer({"--password-delay", "60"});
    StartBystanders();
    auto owner = Greeted("127.0.0.5");
    p::RoomOptions locked;
    locked.password = "right";
    ASSERT_TRUE(Create(*owner, "locked", locked));
    auto otherOwner = Greeted("127.0.0.5");
    ASSERT_TRUE(Create(*otherOwner, "elsewhere", locked));

    auto guesser = Greeted("127.0.0.2");
    EXPECT_EQ(Join(*guesser, "locked", "wrong"), "wrong_password") << "the first is free";
    // A second guess, the same address even with the right password, and the same room from
    // elsewhere all wait.
    auto sameAddress = Greeted("127.0.0.2");
    auto sameRoom = Greeted("127.0.0.3");
    guesser->Send(p::JoinRoom{"locked", "wrong again", {}});
    sameAddress->Send(p::JoinRoom{"elsewhere", "right", {}});
    sameRoom->Send(p::JoinRoom{"locked", "right", {}});
    // Another room from another address is not held up.
    auto fresh = Greeted("127.0.0.4");
    EXPECT_EQ(Join(*fresh, "elsewhere", "right"), "joined");
    ExpectBystandersUnhurt("password guesses");
    // Many round trips later, none of the waiting ones has an answer.
    for (RawClient* c : {guesser.get(), sameAddress.get(), sameRoom.get()})
        EXPECT_FALSE(c->HasData()) << "answered without waiting";
    // Leaving while the join waits gives it up.
    sameRoom->Send(p::LeaveRoom{});
    EXPECT_TRUE(sameRoom->ReadUntil<p::LeftRoom>());
    EXPECT_EQ(Join(*sameRoom, "nowhere"), "not_found") << "no longer entering a room";
}

TEST_F(Hostile, EveryFrameCountsTowardsTheRateLimit) {
    StartServer({});
    StartBystanders();
    struct Case {
        const char* what;
        std::function<void(RawClient&)> frame;
    };
    const std::vector<Case> cases = {
        {"pings", [](RawClient& c) { c.Ping(); }},
        {"pongs", [](RawClient& c) { c.Pong(); }},
        {"empty continuations", [](RawClient& c) { c.SendFrame("", false); }},
    };
    for (const Case& k : cases) {
        auto c = Greeted("127.0.0.2");
        for (int i = 0; i < 300; ++i)
            k.frame(*c);
        c->SendFrame("", true);
        auto error = c->ReadUntil<p::Error>();
        ASSERT_TRUE(error) << k.what;
        EXPECT_EQ(error->code, "rate_limited") << k.what;
        EXPECT_TRUE(c->ClosedWithin(10)) << k.what;
    }
    ExpectBystandersUnhurt("uncounted frames");
}

TEST_F(Hostile, NothingOfTheRoomFollowsAFatalError) {
    StartServer({"--max-queued-bytes", "16777216", "--burst", "150", "--relay-rate", "1e9",
                 "--relay-burst", "1e9"});
    // A reader that reads nothing for now, with a small window: what the mate sends fills the
    // TCP buffers, and the rest waits in the server's queue.
    auto flooder = Greeted("127.0.0.2", 4096);
    auto mate = Greeted();
    ASSERT_TRUE(Create(*mate, "echo"));
    ASSERT_EQ(Join(*flooder, "echo"), "joined");
    auto barrier = [&] {
        mate->Send(p::Call{"Barrier", {}, p::Target::AllViaServer, 0});
        while (auto rpc = mate->ReadUntil<p::Rpc>()) {
            if (rpc->method == "Barrier")
                return;
        }
        FAIL() << "no barrier";
    };
    const std::string chunk(60000, 'c');
    for (int i = 0; i < 80; ++i)
        mate->Send(p::Call{"Fill", {chunk}, p::Target::Others, 0});
    barrier();
    // Calls to nobody, past the rate limit: the error waits behind the filling calls.
    for (int i = 0; i < 200; ++i)
        flooder->Send(p::Call{"Spam", {}, p::Target::Actor, 99});
    barrier();
    for (int i = 0; i < 10; ++i)
        mate->Send(p::Call{"Later", {std::string("l")}, p::Target::Others, 0});
    barrier();

    flooder->SetReceiveBuffer(1 << 20);  // now read quickly
    bool fatal = false;
    int after = 0;
    while (auto m = flooder->Read()) {
        if (auto* e = std::get_if<p::Error>(&*m)) {
            EXPECT_EQ(e->code, "rate_limited");
            fatal = true;
        } else if (fatal) {
            ++after;
        }
    }
    EXPECT_TRUE(fatal);
    EXPECT_EQ(after, 0) << "messages after the fatal error";
    EXPECT_EQ(flooder->closeReason(), "rate_limited");
}

TEST_F(Hostile, ARefusedMemberLeavesItsSeatAtOnce) {
    StartServer({"--close-timeout", "60"});
    auto mate = Greeted();
    ASSERT_TRUE(Create(*mate, "seat"));
    auto refused = Greeted();
    ASSERT_EQ(Join(*refused, "seat"), "joined");
    // A method name over the limit is fatal; the refused client then answers nothing.
    refused->Send(p::Call{std::string(100, 'm'), {}, p::Target::All, 0});
    auto left = mate->ReadUntil<p::PlayerLeft>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 2);
    EXPECT_FALSE(refused->PeerClosedNow()) << "the seat went only with the connection";
}

TEST_F(Hostile, SigtermEndsConnectionsThatNeverUpgraded) {
    StartServer({"--hello-timeout", "60", "--close-timeout", "60"});
    RawClient::Options bare;
    bare.upgrade = false;
    RawClient silent(m_server.port(), bare);
    RawClient half(m_server.port(), bare);
    half.SendBytes("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n");
    auto member = Greeted();
    ASSERT_TRUE(Create(*member, "last"));
    m_server.Signal(SIGTERM);
    EXPECT_TRUE(member->ReadUntil<p::Error>());
    EXPECT_TRUE(member->ClosedWithin(10));
    EXPECT_EQ(m_server.WaitExit(5), 0) << "still waiting on a connection without WebSocket";
}

}  // namespace
}  // namespace fs::testing
