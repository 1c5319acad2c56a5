// A room whose master is the server: its own member, the host named, seat keys, and seats held
// through a dropped connection for the grace period.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "protocol/Codec.h"
#include "protocol/RoomCore.h"

namespace fs::protocol {
namespace {

// The message of type T queued for `actor`, or nullptr.
template <typename T>
const T* MessageFor(const Outbox& out, int actor) {
    // One delivery can go to several actors, so the actor is looked for in its `to` list, and the
    // first match in queue order wins. The pointer points into `out`, so it must not be used after
    // out.clear().
    for (const Delivery& d : out) {
        if (std::find(d.to.begin(), d.to.end(), actor) != d.to.end()) {
            if (const T* m = std::get_if<T>(&d.message))
                return m;
        }
    }
    return nullptr;
}

// Every test starts with the server as actor 1, the host as 2, and "b", "c" and "d" as 3, 4 and 5.
// The actor numbers written in the tests rest on this order of entry.
class ServerRunRoom : public ::testing::Test {
  protected:
    ServerRunRoom() {
        RoomOptions options;
        options.serverRun = true;
        m_room = std::make_unique<RoomCore>("r", "", options, m_limits, *m_codec);
        m_server = m_room->master();
        Outbox out;
        // The room's constructor has already seated the server as actor 1, so the creator gets 2.
        EXPECT_EQ(m_room->EnterCreator("host", {"host", {}}, out), 2);
        m_keys[2] = MessageFor<JoinedRoom>(out, 2)->seatKey;
        for (const char* id : {"b", "c", "d"}) {
            out.clear();
            auto joined = m_room->Join(id, {id, {}}, "", out);
            EXPECT_FALSE(joined.failure);
            m_keys[joined.actor] = MessageFor<JoinedRoom>(out, joined.actor)->seatKey;
        }
    }
    // The codec and the limits come before m_room, so they are destroyed after the room built from
    // them.
    std::unique_ptr<Codec> m_codec = MakeJsonCodec();
    Limits m_limits;
    std::unique_ptr<RoomCore> m_room;
    int m_server = 0;
    // Each actor's key as given at its first entry. A rejoin does not update it, so afterwards it
    // holds the spent key.
    std::map<int, std::string> m_keys;
};

TEST_F(ServerRunRoom, TheServerIsTheMasterAndStaysIt) {
    EXPECT_EQ(m_server, 1);
    RoomSnapshot s = m_room->Snapshot();
    // The snapshot lists the server among its five members, while playerCount() below counts only
    // the four people.
    ASSERT_EQ(s.players.size(), 5u);
    const std::string& serverId = s.players[0].userId;
    EXPECT_EQ(serverId.size(), 16u);
    EXPECT_EQ(serverId.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    EXPECT_EQ(s.props.at("HOST"), Value{std::string("host")});
    EXPECT_EQ(m_room->playerCount(), 4);
    Outbox out;
    EXPECT_EQ(m_room->Join("e", {}, "", out).failure, JoinFailure::Full) << "four people";
    // Every key is its own; the host leaving hands nothing over.
    EXPECT_EQ(std::set<std::string>({m_keys[2], m_keys[3], m_keys[4], m_keys[5]}).size(), 4u);
    m_room->Leave(2, false, out);
    EXPECT_EQ(m_room->master(), m_server);
    // `out` has not been cleared since the host left, so a change of master would still be found
    // here.
    EXPECT_EQ(MessageFor<MasterSwitched>(out, 3), nullptr);
    for (int actor : {3, 4, 5})
        m_room->Leave(actor, false, out);
    EXPECT_TRUE(m_room->empty()) << "the server alone keeps no room";
}

TEST_F(ServerRunRoom, ADroppedSeatComesBackWithItsKeyWithinTheGrace) {
    Outbox out;
    ASSERT_TRUE(m_room->Hold(3, 100.0, 60.0, out));
    const PlayerLeft* left = MessageFor<PlayerLeft>(out, 4);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->inactive);
    EXPECT_EQ(MessageFor<PlayerLeft>(out, 3), nullptr);
    EXPECT_EQ(m_room->playerCount(), 4) << "the held seat stays taken";
    // Held at 100 for 60 seconds, so the seat runs out at 160.
    EXPECT_EQ(m_room->NextExpiry(), 160.0);

    out.clear();
    // The time is within the grace and the key is one character too long, so only the key can be
    // the reason for the refusal.
    EXPECT_EQ(m_room->Rejoin(m_keys[4] + "0", {}, 120.0, out).failure, JoinFailure::NotFound);
    auto back = m_room->Rejoin(m_keys[3], {"b again", {}}, 159.0, out);
    ASSERT_FALSE(back.failure);
    EXPECT_EQ(back.actor, 3);
    EXPECT_EQ(back.userId, "b") << "the seat keeps its identity";
    EXPECT_FALSE(back.replaced);
    const JoinedRoom* joined = MessageFor<JoinedRoom>(out, 3);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->actor, 3);
    EXPECT_EQ(joined->seatKey.size(), 64u);
    EXPECT_NE(joined->seatKey, m_keys[3]);
    // The others were told that actor 3 left, so its return is announced to them as an entry.
    EXPECT_TRUE(MessageFor<PlayerEntered>(out, 2));
    EXPECT_FALSE(m_room->NextExpiry());

    out.clear();
    EXPECT_EQ(m_room->Rejoin(m_keys[3], {}, 159.0, out).failure, JoinFailure::NotFound)
        << "a key is used once";
    // A connected member's key takes the seat over from a connection not yet seen to drop.
    auto over = m_room->Rejoin(m_keys[4], {}, 500.0, out);
    EXPECT_EQ(over.actor, 4);
    EXPECT_TRUE(over.replaced);
    // Nobody was told that actor 4 had gone, so its takeover is not announced.
    EXPECT_EQ(MessageFor<PlayerEntered>(out, 2), nullptr);
}

TEST_F(ServerRunRoom, AfterTheGraceTheSeatIsGivenUp) {
    Outbox out;
    ASSERT_TRUE(m_room->Hold(4, 100.0, 60.0, out));
    // The refused second hold does not extend the first: the seat still runs out at 160, not 161.
    EXPECT_FALSE(m_room->Hold(4, 101.0, 60.0, out)) << "held once";
    EXPECT_FALSE(m_room->Hold(m_server, 101.0, 60.0, out));
    // The end of the grace is inclusive: nothing goes at 159.9, and the seat goes at 160.0.
    EXPECT_TRUE(m_room->ExpireHeld(159.9, out).empty());
    out.clear();
    EXPECT_EQ(m_room->ExpireHeld(160.0, out), std::vector<int>{4});
    // The others hear of the seat twice: inactive when it is held, and no longer inactive when it
    // is given up.
    const PlayerLeft* left = MessageFor<PlayerLeft>(out, 2);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->inactive);
    EXPECT_EQ(m_room->Rejoin(m_keys[4], {}, 160.0, out).failure, JoinFailure::NotFound);
    EXPECT_EQ(m_room->playerCount(), 3);

    // Every person gone with seats held: the room waits for them, and goes when they are over.
    for (int actor : {2, 3, 5})
        EXPECT_TRUE(m_room->Hold(actor, 200.0, 60.0, out));
    // Seats 2, 3 and 5 are held until 260, and held seats count as people here, unlike the
    // server's own.
    EXPECT_FALSE(m_room->empty());
    m_room->ExpireHeld(260.0, out);
    EXPECT_TRUE(m_room->empty());
}

TEST(MasterRunRoom, HoldsNoSeatAndGivesNoKey) {
    auto codec = MakeJsonCodec();
    Limits limits;
    RoomCore room("r", "", RoomOptions{}, limits, *codec);
    Outbox out;
    EXPECT_EQ(room.EnterCreator("a", {}, out), 1);
    EXPECT_TRUE(MessageFor<JoinedRoom>(out, 1)->seatKey.empty());
    EXPECT_EQ(room.Snapshot().props.count("HOST"), 0u);
    EXPECT_FALSE(room.Hold(1, 0.0, 60.0, out));
    // The member's own key is empty, yet an empty key must not match it and open its seat.
    EXPECT_EQ(room.Rejoin("", {}, 0.0, out).failure, JoinFailure::NotFound);
    // The encoded snapshot of a master-run room carries no seat key.
    EXPECT_EQ(codec->Encode(ServerMessage{JoinedRoom{room.Snapshot(), 1, ""}}).find("seat_key"),
              std::string::npos);
}

}  // namespace
}  // namespace fs::protocol
