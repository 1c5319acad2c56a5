// One suite for both services: the room server (a child process on an ephemeral port) and the
// in-process service must behave alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/Harness.h"

namespace fs::testing {
namespace {

using protocol::JoinFailure;

// Fixture that gives each test a new backend of the kind under test and its own set of clients.
// Requests to the service are answered later, so a test sends one, pumps until the expected event
// is recorded, and only then looks at the state.
class Conformance : public ::testing::TestWithParam<BackendKind> {
  protected:
    // The assertion leaves SetUp before the null backend is dereferenced, and gtest then skips the
    // test body.
    void SetUp() override {
        std::string error;
        m_backend = MakeBackend(GetParam(), error);
        ASSERT_TRUE(m_backend) << error;
        m_clients = std::make_unique<Clients>(*m_backend);
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void; on failure the
    // client is still returned. Tests hold several of these references at once, so a client must
    // keep its address while more are added.
    TestClient& Connected() {
        TestClient& c = m_clients->Connected();
        EXPECT_TRUE(c.mp->IsConnected()) << c.rec.detail;
        return c;
    }

    bool Pump(const std::function<bool()>& done) { return m_clients->PumpUntil(done); }

    // `c` creates room `name` and is in it.
    void Create(TestClient& c, const std::string& name, RoomOptions options = {}) {
        // A failed assertion ends only this helper, not the test that called it; the test goes on
        // and fails at its next check.
        c.mp->CreateRoom(name, options, "myLobby");
        ASSERT_TRUE(Pump([&] { return c.mp->CurrentRoom() != nullptr; })) << name;
    }
    // `c` tries to join; returns the event that ended the attempt.
    std::string Join(TestClient& c, const std::string& name, const std::string& password = "") {
        // Only events from here on count, so a client that was refused earlier can try again
        // without its old join_failed being taken as the new result.
        std::size_t before = c.rec.events.size();
        c.mp->JoinRoom(name, password);
        // Stays empty when neither event arrives, which matches none of the expected outcomes, so
        // the result of Pump need not be checked.
        std::string outcome;
        Pump([&] {
            for (std::size_t i = before; i < c.rec.events.size(); ++i) {
                const std::string& e = c.rec.events[i];
                if (e == "joined_room" || e.rfind("join_failed:", 0) == 0) {
                    outcome = e;
                    return true;
                }
            }
            return false;
        });
        return outcome;
    }
    // Waits until every client in `members` sees `count` players.
    void AwaitPlayers(std::initializer_list<TestClient*> members, int count) {
        // Each member's own view is tested, since the members learn of a join at different
        // moments. A member without a room yet counts as not ready.
        ASSERT_TRUE(Pump([&] {
            return std::all_of(members.begin(), members.end(), [&](TestClient* m) {
                return m->mp->CurrentRoom() && m->mp->CurrentRoom()->playerCount() == count;
            });
        }));
    }
    // A call all via server from `c` that comes back to it: once it is back, everything the
    // service did before it has reached `c`.
    void Barrier(TestClient& c) {
        // The counter makes the tag unique: calls from earlier barriers stay in the record and
        // would otherwise end the wait at once. The other members receive the barrier too, so
        // tests that list or count calls must allow for it.
        const std::string tag = "barrier" + std::to_string(++m_barriers);
        c.mp->Call("Barrier", {tag}, RpcTarget::AllViaServer);
        ASSERT_TRUE(Pump([&] {
            for (const RemoteCall& call : c.rec.calls) {
                if (call.method == "Barrier" && std::get<std::string>(call.args[0]) == tag)
                    return true;
            }
            return false;
        }));
    }

    // Declared before m_clients, so the clients are destroyed first and the backend they were
    // built on outlives them.
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Clients> m_clients;
    int m_barriers = 0;
};

TEST_P(Conformance, ConnectionGetsUnguessableIdAndOtherAppsAreRefused) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    // The id must be 32 lowercase hexadecimal digits and differ between two connections.
    EXPECT_EQ(a.mp->UserId().size(), 32u);
    EXPECT_EQ(a.mp->UserId().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a.mp->UserId(), b.mp->UserId());

    // Goes past the fixture's Connected, which would report the expected refusal as a failure.
    TestClient& old = m_clients->Connected("0.9");
    EXPECT_TRUE(old.rec.disconnected);
    EXPECT_EQ(old.rec.cause, DisconnectCause::Refused);
    EXPECT_EQ(old.rec.detail, "app_mismatch");

    a.mp->JoinLobby("myLobby");
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("joined_lobby"); }));
    EXPECT_TRUE(a.mp->InLobby());
    a.mp->LeaveLobby();
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("left_lobby"); }));
    EXPECT_FALSE(a.mp->InLobby());
}

// Three buffered calls and one plain call reach two members; a third client joining afterwards
// must get the buffered three, in order and with their original senders.
TEST_P(Conformance, BufferedCallsAreReplayedInOrderToALateJoiner) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    Create(a, "room#1#");
    ASSERT_EQ(Join(b, "room#1#"), "joined_room");
    AwaitPlayers({&a, &b}, 2);

    const std::vector<std::string> cards = {"3-14", "0-2", "2-10"};
    // Each call is sent once the previous one has arrived, so the room's order is known.
    a.mp->Call("RPCStartRoom", {std::string("room#1#")}, RpcTarget::AllBuffered);
    ASSERT_TRUE(Pump([&] { return !b.rec.CallsOf("RPCStartRoom").empty(); }));
    b.mp->Call("RPCReady", {b.mp->UserId(), std::string("room#1#")}, RpcTarget::AllBuffered);
    ASSERT_TRUE(Pump([&] { return !a.rec.CallsOf("RPCReady").empty(); }));
    a.mp->Call("RPCPlayCard", {a.mp->UserId(), cards, std::string("room#1#")},
               RpcTarget::AllBuffered);
    // Sent to All without buffering: a and b both record it, making four calls each, but the late
    // joiner must not get it.
    a.mp->Call("RPCEmoji", {a.mp->UserId(), std::int64_t{7}, std::string("room#1#")},
               RpcTarget::All);
    // The sender runs its own copy of all and buffered calls too.
    ASSERT_TRUE(Pump([&] { return a.rec.calls.size() == 4 && b.rec.calls.size() == 4; }));

    TestClient& c = Connected();
    ASSERT_EQ(Join(c, "room#1#"), "joined_room");
    // The barrier returns after whatever the service sent to c earlier, so a missing replay, or an
    // emoji that should not be there, shows in the list below.
    Barrier(c);
    std::vector<std::string> replayed;
    for (const RemoteCall& call : c.rec.calls) {
        if (call.method != "Barrier")
            replayed.push_back(call.method);
    }
    EXPECT_EQ(replayed, (std::vector<std::string>{"RPCStartRoom", "RPCReady", "RPCPlayCard"}));
    ASSERT_EQ(c.rec.CallsOf("RPCPlayCard").size(), 1u);
    const RemoteCall play = c.rec.CallsOf("RPCPlayCard")[0];
    // A replayed call keeps the number of the actor who made it: a created the room as 1 and b
    // joined as 2, although c is the one receiving.
    EXPECT_EQ(play.sender, 1);
    ASSERT_EQ(play.args.size(), 3u);
    EXPECT_EQ(std::get<std::vector<std::string>>(play.args[1]), cards);
    EXPECT_EQ(c.rec.CallsOf("RPCReady")[0].sender, 2);
    EXPECT_EQ(std::get<std::int64_t>(b.rec.CallsOf("RPCEmoji")[0].args[1]), 7);
}

TEST_P(Conformance, TargetsReachExactlyTheirReceivers) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    TestClient& c = Connected();
    Create(a, "targets");
    ASSERT_EQ(Join(b, "targets"), "joined_room");
    ASSERT_EQ(Join(c, "targets"), "joined_room");
    AwaitPlayers({&a, &b, &c}, 3);

    a.mp->Call("RPCCalculate", {std::string("targets")}, RpcTarget::Others);
    // Actor numbers follow the order of joining: a is 1, b is 2 and c is 3, so this call is for c
    // alone.
    a.mp->Call("Private", {std::string("to c")}, RpcTarget::Actor, 3);
    // Every client gets its own barrier before the checks for absence. Without it, an empty list
    // could just mean that the call had not arrived yet.
    Barrier(a);
    Barrier(b);
    Barrier(c);
    EXPECT_TRUE(a.rec.CallsOf("RPCCalculate").empty()) << "others excludes the sender";
    EXPECT_EQ(b.rec.CallsOf("RPCCalculate").size(), 1u);
    EXPECT_EQ(c.rec.CallsOf("RPCCalculate").size(), 1u);
    EXPECT_TRUE(a.rec.CallsOf("Private").empty());
    EXPECT_TRUE(b.rec.CallsOf("Private").empty());
    ASSERT_EQ(c.rec.CallsOf("Private").size(), 1u);
    EXPECT_EQ(c.rec.CallsOf("Private")[0].sender, 1);
}

// Two members send at the same time and all four, the senders included, must record the same
// sequence. Which interleaving comes out is left open.
TEST_P(Conformance, AllViaServerGivesEveryMemberOneOrder) {
    std::vector<TestClient*> members;
    for (int i = 0; i < 4; ++i)
        members.push_back(&Connected());
    Create(*members[0], "order");
    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(Join(*members[i], "order"), "joined_room");
    AwaitPlayers({members[0], members[1], members[2], members[3]}, 4);

    constexpr int kEach = 25;
    for (int i = 0; i < kEach; ++i) {
        members[1]->mp->Call("RPCEmoji", {std::string("b"), std::int64_t{i}},
                             RpcTarget::AllViaServer);
        members[2]->mp->Call("RPCEmoji", {std::string("c"), std::int64_t{i}},
                             RpcTarget::AllViaServer);
        // Pumps for no time at i = 0, 5, 10, 15 and 20, so that sending and receiving overlap
        // instead of all calls going out first.
        if (i % 5 == 0)
            m_clients->PumpUntil([] { return true; }, 0);
    }
    // Two senders with 25 calls each make 50 for every member; comparing sooner would set partial
    // sequences against each other.
    ASSERT_TRUE(Pump([&] {
        return std::all_of(members.begin(), members.end(), [](TestClient* m) {
            return m->rec.CallsOf("RPCEmoji").size() == 2 * kEach;
        });
    }));
    // Reduces each call to sender and index, as in (2, 0), (3, 0), (2, 1), which identifies every
    // one of the 50 calls.
    auto sequence = [](TestClient* m) {
        std::vector<std::pair<int, std::int64_t>> seq;
        for (const RemoteCall& c : m->rec.CallsOf("RPCEmoji")) {
            seq.emplace_back(c.sender, std::get<std::int64_t>(c.args[1]));
        }
        return seq;
    };
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(sequence(members[i]), sequence(members[0]));
}

TEST_P(Conformance, MasterPassesToTheLowestActorNumber) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    TestClient& c = Connected();
    Create(a, "masters");
    ASSERT_EQ(Join(b, "masters"), "joined_room");
    ASSERT_EQ(Join(c, "masters"), "joined_room");
    AwaitPlayers({&a, &b, &c}, 3);
    EXPECT_TRUE(a.mp->IsMasterClient());
    EXPECT_EQ(c.mp->LocalPlayer().actor, 3);
    EXPECT_EQ(c.mp->CurrentRoom()->master, 1);

    // With 1 gone, 2 and 3 remain, so both must be told that 2 is the master now.
    a.mp->LeaveRoom();
    ASSERT_TRUE(Pump(
        [&] { return a.rec.Saw("left_room") && b.rec.Saw("master:2") && c.rec.Saw("master:2"); }));
    EXPECT_TRUE(b.rec.Saw("left:1"));
    EXPECT_TRUE(b.mp->IsMasterClient());
    EXPECT_FALSE(c.mp->IsMasterClient());
    // Leaving puts the client back on the master server.
    EXPECT_EQ(a.rec.events.back(), "connected");

    TestClient& d = Connected();
    ASSERT_EQ(Join(d, "masters"), "joined_room");
    EXPECT_EQ(d.mp->LocalPlayer().actor, 4) << "actor numbers are never reused";
    // Now 3 and 4 remain. The role goes to 3, the lower number, and not to the newest member.
    b.mp->LeaveRoom(true);
    ASSERT_TRUE(Pump([&] { return c.rec.Saw("master:3") && d.rec.Saw("master:3"); }));
    EXPECT_TRUE(c.mp->IsMasterClient());
}

// The first frame is a valid call with extra sender fields, which must be ignored; the second
// imitates a message only the service sends. Their order matters, because the second one costs b
// its connection.
TEST_P(Conformance, SenderIsStampedByTheServiceAndCannotBeForged) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    Create(a, "forge");
    ASSERT_EQ(Join(b, "forge"), "joined_room");
    AwaitPlayers({&a, &b}, 2);
    // b claims to be actor 1 in every way a frame could.
    b.mp->SendRaw(R"({"t":"call","method":"RPCPlayCard","args":["x"],"target":"all_via_server",)"
                  R"("sender":1,"actor":1,"from":1})");
    b.mp->SendRaw(R"({"t":"rpc","sender":1,"method":"RPCPlayCard","args":["y"]})");
    // Waits for both results, the delivered call and the disconnect, as they reach two different
    // clients.
    ASSERT_TRUE(Pump([&] { return b.rec.disconnected && !a.rec.CallsOf("RPCPlayCard").empty(); }));
    // Any delivered call must come from actor 2 with "x"; one carrying "y" would mean that the
    // imitated server message had been passed on.
    for (const RemoteCall& c : a.rec.CallsOf("RPCPlayCard")) {
        EXPECT_EQ(c.sender, 2);
        EXPECT_EQ(std::get<std::string>(c.args[0]), "x");
    }
    EXPECT_EQ(b.rec.detail, "malformed") << "a server message from a client is refused";
}

TEST_P(Conformance, PasswordIsCheckedAndNeverSeen) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    TestClient& lobby = Connected();
    RoomOptions options;
    options.props = {{"C0", std::string("ONLINE")}, {"FEE", std::string("5000")}};
    // Both properties are listed for the lobby, which is why the entry below must carry exactly
    // two.
    options.lobbyProps = {"C0", "FEE"};
    options.password = "hunter2";
    Create(a, "custom", options);
    EXPECT_TRUE(a.mp->CurrentRoom()->hasPassword);

    lobby.mp->GetRoomList("myLobby", "C0 = 'ONLINE'");
    ASSERT_TRUE(Pump([&] { return lobby.rec.roomLists == 1; }));
    ASSERT_EQ(lobby.rec.rooms.size(), 1u);
    EXPECT_TRUE(lobby.rec.rooms[0].hasPassword);
    EXPECT_EQ(lobby.rec.rooms[0].props.size(), 2u);

    // A wrong password is an ordinary refusal: b stays connected and gets in later on the same
    // connection.
    EXPECT_EQ(Join(b, "custom", "hunter3"), "join_failed:wrong_password");
    EXPECT_EQ(Join(b, "custom", ""), "join_failed:wrong_password");
    EXPECT_EQ(Join(b, "custom", "hunter2"), "joined_room");
    a.mp->SetRoomProperties({{"FEE", NetValue{std::string("6000")}}});
    Barrier(b);
    // Searches the raw frames and not just the recorded events, so a password in a field the
    // client does not read would be found too. The lobby client is included because it saw the
    // room from outside.
    for (TestClient* c : {&a, &b, &lobby}) {
        for (const std::string& frame : c->frames) {
            EXPECT_EQ(frame.find("hunter2"), std::string::npos) << frame;
        }
    }
}

TEST_P(Conformance, LobbyFilterSelectsByListedPropertiesOnly) {
    TestClient& host = Connected();
    std::vector<TestClient*> hosts;
    struct RoomDef {
        std::string name;
        std::string c0;
        std::int64_t level;
        bool visible;
    };
    // "hidden" would satisfy C0 = 'ONLINE' and LVL >= 5, yet must not turn up in any result, as it
    // is not visible.
    const std::vector<RoomDef> defs = {{"a", "ONLINE", 1, true},
                                       {"b", "ONLINE", 7, true},
                                       {"c", "OFFLINE", 3, true},
                                       {"hidden", "ONLINE", 9, false}};
    for (const RoomDef& d : defs) {
        // A client stays in the room it creates, so every room gets a host of its own.
        TestClient& h = d.name == "a" ? host : Connected();
        RoomOptions options;
        options.visible = d.visible;
        // SECRET is set on every room but left out of lobbyProps: it must not appear in an entry,
        // and a filter naming it matches nothing instead of being refused.
        options.props = {{"C0", d.c0}, {"LVL", d.level}, {"SECRET", std::string("s")}};
        options.lobbyProps = {"C0", "LVL"};
        Create(h, d.name, options);
    }
    struct Case {
        std::string filter;
        std::vector<std::string> names;  // empty with refused: refused
        // Tells a filter that cannot be parsed from one that parses and matches no room; both
        // leave `names` empty.
        bool refused;
    };
    // Property names are case-sensitive, keywords are not. A doubled quote stands for a quote
    // inside the text, so 'x'' OR ''1''=''1' is one long string that no room has. In the fifth
    // case, a fails LVL > 1, c passes the range with 3 but is OFFLINE, and b passes both with 7
    // and ONLINE. The last number is beyond 64 bits and must be refused, not wrapped.
    const std::vector<Case> cases = {
        {"C0 = 'ONLINE'", {"a", "b"}, false},
        {"c0 = 'ONLINE'", {}, false},
        {"C0 = 'ONLINE' AND LVL >= 5", {"b"}, false},
        {"NOT (C0 = 'ONLINE') OR LVL < 0", {"c"}, false},
        {"(LVL > 1 AND LVL <= 7) and not C0 <> 'ONLINE'", {"b"}, false},
        {"", {"a", "b", "c"}, false},
        {"SECRET = 's'", {}, false},
        {"C0 = 'x'' OR ''1''=''1'", {}, false},
        {"C0 = ''' OR 1=1 --'", {}, false},
        {"C0 = '' OR 1=1 --'", {}, true},
        {"C0 = 'ONLINE'; DROP TABLE rooms", {}, true},
        {"C0 = 'ONLINE' -- comment", {}, true},
        {"1 = 1", {}, true},
        {"C0 LIKE 'ON%'", {}, true},
        {"C0 = ONLINE", {}, true},
        {"C0 = 'ONLINE' AND", {}, true},
        {"(C0 = 'ONLINE'", {}, true},
        {"LVL = 99999999999999999999", {}, true},
    };
    TestClient& lobby = Connected();
    for (const Case& c : cases) {
        // The counter rises for refused filters too, so one wait serves both kinds of case.
        const int before = lobby.rec.roomLists;
        // Cleared by hand, or a refusal from an earlier case would still be there for this one.
        lobby.rec.listRefused.clear();
        lobby.mp->GetRoomList("myLobby", c.filter);
        ASSERT_TRUE(Pump([&] { return lobby.rec.roomLists == before + 1; })) << c.filter;
        EXPECT_EQ(!lobby.rec.listRefused.empty(), c.refused) << c.filter;
        if (c.refused)
            continue;
        std::vector<std::string> names;
        for (const RoomListEntry& e : lobby.rec.rooms) {
            names.push_back(e.name);
            EXPECT_EQ(e.props.count("SECRET"), 0u);
            // Only the host is in each room, and 4 is the limit of a room created without one
            // being set.
            EXPECT_EQ(e.players, 1);
            EXPECT_EQ(e.maxPlayers, 4);
        }
        // Compared as a sequence, so the order of the rooms in the list is checked along with the
        // selection.
        EXPECT_EQ(names, c.names) << c.filter;
    }
    EXPECT_TRUE(lobby.mp->IsConnected()) << "a refused filter keeps the connection";
    lobby.mp->GetRoomList("otherLobby", "");
    // The 18 cases brought one answer each, so the list for the other lobby is number 19.
    ASSERT_TRUE(Pump([&] { return lobby.rec.roomLists == static_cast<int>(cases.size()) + 1; }));
    EXPECT_TRUE(lobby.rec.rooms.empty());
}

TEST_P(Conformance, FullClosedTakenAndMissingRoomsAreRefused) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    TestClient& c = Connected();
    RoomOptions two;
    // a and b fill the room, so c is refused for lack of space although the room is open.
    two.maxPlayers = 2;
    Create(a, "pair", two);
    ASSERT_EQ(Join(b, "pair"), "joined_room");
    EXPECT_EQ(Join(c, "pair"), "join_failed:full");
    EXPECT_EQ(Join(c, "nowhere"), "join_failed:not_found");
    c.mp->CreateRoom("pair", {}, "myLobby");
    ASSERT_TRUE(Pump([&] { return c.rec.Saw("create_failed:name_taken"); }));

    // Only the master changes openness and visibility.
    b.mp->SetRoomOpen(false);
    // b's leaving also frees a place; the next refusal of c can then only come from the room being
    // closed, not from it being full.
    b.mp->LeaveRoom();
    ASSERT_TRUE(Pump([&] { return !b.rec.serviceErrors.empty() && b.rec.Saw("left_room"); }));
    EXPECT_EQ(b.rec.serviceErrors[0], "not_master");
    a.mp->SetRoomOpen(false);
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("room_flags"); }));
    EXPECT_FALSE(a.mp->CurrentRoom()->open);
    EXPECT_EQ(Join(c, "pair"), "join_failed:closed");
    a.mp->SetRoomOpen(true);
    // Counts to two because the event from closing the room is already recorded, and Saw would be
    // true before the reopening arrives.
    ASSERT_TRUE(Pump([&] { return a.rec.Count("room_flags") == 2; }));
    EXPECT_EQ(Join(c, "pair"), "joined_room");
}

TEST_P(Conformance, RoomAndPlayerPropertiesReachTheMembers) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    // Name and properties are set while a is in no room yet; they must be kept and go along when
    // it enters one.
    a.mp->SetPlayerName(a.mp->UserId());
    a.mp->SetPlayerProperties({{"NICK", NetValue{std::string("Ada")}}});
    RoomOptions options;
    options.props = {{"PL", std::vector<std::string>{"0-2", "3-14"}},
                     {"C0", std::string("ONLINE")}};
    // PL is not listed for the lobby but must still reach b, because members get all properties of
    // their room.
    options.lobbyProps = {"C0"};
    Create(a, "props", options);
    b.mp->SetPlayerProperties({{"NICK", NetValue{std::string("Bob")}}});
    ASSERT_EQ(Join(b, "props"), "joined_room");
    // Read right after the join without another wait: the room must arrive complete with its
    // players. The pointer leads into b's view of the room, so it is used before the next Pump can
    // change that view.
    const NetPlayer* first = b.mp->CurrentRoom()->Player(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, a.mp->UserId());
    EXPECT_EQ(std::get<std::string>(first->props.at("NICK")), "Ada");
    EXPECT_EQ(std::get<std::vector<std::string>>(b.mp->CurrentRoom()->props.at("PL")).size(), 2u);
    // a was in the room already and learns of b through a separate event, so this side has to
    // wait.
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("entered:2"); }));
    EXPECT_EQ(std::get<std::string>(a.mp->CurrentRoom()->Player(2)->props.at("NICK")), "Bob");

    // A value replaces the old one as a whole, so the two entries of PL become one, and nullopt
    // removes the property.
    a.mp->SetRoomProperties(
        {{"PL", NetValue{std::vector<std::string>{"1-5"}}}, {"C0", std::nullopt}});
    b.mp->SetPlayerProperties({{"AVATAR", NetValue{std::string("iVBORw0KGgo=")}}});
    ASSERT_TRUE(Pump([&] { return b.rec.Saw("room_props") && a.rec.Saw("player_props:2"); }));
    EXPECT_EQ(std::get<std::vector<std::string>>(b.mp->CurrentRoom()->props.at("PL")),
              std::vector<std::string>{"1-5"});
    EXPECT_EQ(b.mp->CurrentRoom()->props.count("C0"), 0u);
    EXPECT_EQ(std::get<std::string>(a.mp->CurrentRoom()->Player(2)->props.at("AVATAR")),
              "iVBORw0KGgo=");

    // An invisible room leaves the lobby's list.
    TestClient& lobby = Connected();
    // With C0 back in place, the room's visibility is what keeps it off the list below.
    a.mp->SetRoomProperties({{"C0", NetValue{std::string("ONLINE")}}});
    a.mp->SetRoomVisible(false);
    // Once b has seen the change, the service has applied it. The lobby client uses another
    // connection, and its request could otherwise be handled first.
    ASSERT_TRUE(Pump([&] { return b.rec.Saw("room_flags"); }));
    lobby.mp->GetRoomList("myLobby", "");
    ASSERT_TRUE(Pump([&] { return lobby.rec.roomLists == 1; }));
    EXPECT_TRUE(lobby.rec.rooms.empty());
}

// Three clients break a limit in different ways, and each must lose its connection with its own
// reason, while the room of x and y keeps working.
TEST_P(Conformance, OverLimitClientIsClosedAndOtherRoomsGoOn) {
    TestClient& big = Connected();
    TestClient& bigMate = Connected();
    TestClient& flood = Connected();
    TestClient& bad = Connected();
    TestClient& x = Connected();
    TestClient& y = Connected();
    Create(big, "one");
    ASSERT_EQ(Join(bigMate, "one"), "joined_room");
    Create(x, "two");
    ASSERT_EQ(Join(y, "two"), "joined_room");
    Create(flood, "three");

    // The argument alone is 70 * 1024 = 71680 characters. The call must be dropped whole, and the
    // room must then treat its sender like a member who left, making bigMate the master.
    big.mp->Call("Huge", {std::string(70 * 1024, 'x')}, RpcTarget::Others);
    ASSERT_TRUE(Pump([&] { return big.rec.disconnected && bigMate.rec.Saw("master:2"); }));
    EXPECT_EQ(big.rec.cause, DisconnectCause::Refused);
    EXPECT_EQ(big.rec.detail, "too_large");
    EXPECT_TRUE(bigMate.rec.CallsOf("Huge").empty());
    EXPECT_TRUE(bigMate.mp->IsMasterClient());

    // Sent without pumping in between. The flooder is alone in its room, so the limit must count
    // what a client sends, not what gets delivered.
    for (int i = 0; i < 500; ++i)
        flood.mp->Call("Spam", {std::int64_t{i}}, RpcTarget::Others);
    ASSERT_TRUE(Pump([&] { return flood.rec.disconnected; }));
    EXPECT_EQ(flood.rec.detail, "rate_limited");

    // The fraction 1.5 is not an accepted argument. This client is in no room, yet the reason must
    // be malformed: the form of the frame counts first.
    bad.mp->SendRaw("{\"t\":\"call\",\"method\":\"X\",\"args\":[1.5],\"target\":\"all\"}");
    ASSERT_TRUE(Pump([&] { return bad.rec.disconnected; }));
    EXPECT_EQ(bad.rec.detail, "malformed");

    // The other room did not notice.
    x.mp->Call("Still", {std::string("here")}, RpcTarget::AllViaServer);
    ASSERT_TRUE(Pump(
        [&] { return x.rec.CallsOf("Still").size() == 1 && y.rec.CallsOf("Still").size() == 1; }));
    EXPECT_TRUE(x.mp->IsConnected());
    EXPECT_TRUE(y.mp->IsConnected());
    // Uses a new client, since the flooder is disconnected; its room must be gone along with its
    // only member.
    TestClient& later = Connected();
    EXPECT_EQ(Join(later, "three"), "join_failed:not_found") << "the flooder's room went with it";
}

TEST_P(Conformance, StoppingClosesEveryConnectionCleanly) {
    TestClient& a = Connected();
    TestClient& b = Connected();
    // In no room, so that closing is checked for connections outside rooms as well.
    TestClient& idle = Connected();
    Create(a, "last");
    ASSERT_EQ(Join(b, "last"), "joined_room");
    m_backend->Stop();
    // The clients have to be pumped after the stop, because each learns of it through its own
    // connection.
    ASSERT_TRUE(
        Pump([&] { return a.rec.disconnected && b.rec.disconnected && idle.rec.disconnected; }));
    // Must read as a shutdown, distinct from the Refused cause that clients breaking a limit get.
    for (TestClient* c : {&a, &b, &idle})
        EXPECT_EQ(c->rec.cause, DisconnectCause::ServerShutdown);
    EXPECT_TRUE(m_backend->EndedCleanly());
}

// Runs the 12 tests against each of the four kinds, 48 runs in all. gtest builds the test names
// from BackendName, so its results must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Services, Conformance,
                         ::testing::Values(BackendKind::Server, BackendKind::ServerOneThread,
                                           BackendKind::ServerTls, BackendKind::InProcess),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace fs::testing
