// Rooms: the bot fill, custom rooms, passwords, cancelling and late joiners.
#include "online/OnlineFixture.h"
#include "online/PlayerMultiplayer.h"
#include "screens/MainMenuScreen.h"
#include "screens/RoomPanels.h"
#include "screens/TablePanel.h"
#include "seats/PlayerAI.h"

namespace fs::test {
namespace {

// Adds table checks to the online fixture. An index names a device, and each check reads that
// device's own copy of the table, so the same seat of the match can be looked at from several
// sides.
class Rooms : public OnlineFixture {
  protected:
    // Counts the seats other than the device's own that carry a PlayerAI on this device. It says
    // who plays the bots, not how many the match has: a device that is not the master gets 0 at a
    // table with two bots.
    int BotsOn(int i) {
        CardManager& cm = Table(i);
        int n = 0;
        for (Player* p : {cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft})
            n += p->GetComponent<PlayerAI>() != nullptr;
        return n;
    }
    // Every seat of device i has an identity and a name.
    bool AllSeated(int i) {
        // The null test must stay first in the condition, since the user id is read through that
        // pointer.
        CardManager& cm = Table(i);
        for (Player* p : {cm.m_player, cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft}) {
            if (!p->m_playerMultiplayer || p->m_playerMultiplayer->m_userID.empty() ||
                p->m_playerNickname.empty())
                return false;
        }
        return true;
    }
    // The match has started on devices 0..n-1 and each holds its own 13 cards.
    bool HandStartedEverywhere(int n) {
        // The 13 cards hold only until the first set leaves a hand, so poll this from the start of
        // the match; asked later it stays false. The panel or the ready flag is accepted, because
        // a player who is already ready no longer needs the panel.
        for (int i = 0; i < n; ++i) {
            if (!Net(i).MatchStarted() || Table(i).m_player->m_cardList.size() != 13 ||
                !(Ui(i).Table().m_readyGamePanel->activeInHierarchy() ||
                  Table(i).m_player->m_ready))
                return false;
        }
        return true;
    }
    // Only sends the request; the caller still has to wait for InRoom. The fee travels as text,
    // which is why a test can also send one that is no number.
    void CreateCustom(int i, const std::string& name, const std::string& password,
                      const std::string& fee) {
        OnDevice(i, [&] { Net(i).CreateCustomRoom(name, password, fee, "CUSTOM"); });
    }
};

TEST_F(Rooms, ARandomRoomIsFilledWithBotsShownAsPeopleAfterThirtySeconds) {
    // Each round needs a match of its own, so the devices are cleared and a new service is made
    // before the next group meets. The service reads the fixture's clockNow, so its waits are
    // measured on the tests' clock.
    for (int people : {1, 2, 3}) {
        SCOPED_TRACE(people);
        devices.clear();
        service = InProcessService::Create([this] {
            InProcessService::Config c;
            c.clock = [this] { return clockNow; };
            return c;
        }());
        MeetInRandomRoom(people);
        // Just before the 30 s nothing is seated; after them the bots are and the hand runs.
        ASSERT_TRUE(RunUntil([] { return false; }, 25) == false);
        // The predicate above is never true, so the run lasts its full 25 s and returns false.
        EXPECT_FALSE(Net(0).MatchStarted());
        EXPECT_EQ(BotsOn(0), 0);
        // Ten more seconds reach 35 s at most, which takes in the 30 s mark.
        ASSERT_TRUE(RunUntil([&] { return Net(0).MatchStarted(); }, 10));
        // The bots make the table up to four: 3 for one person, 1 for three people.
        EXPECT_EQ(BotsOn(0), 4 - people);
        ASSERT_TRUE(RunUntil([&] { return HandStartedEverywhere(people); }, 20));
        for (int i = 0; i < people; ++i) {
            EXPECT_TRUE(AllSeated(i)) << "device " << i;
            EXPECT_EQ(BotsOn(i), i == 0 ? 4 - people : 0);  // only the master plays bots
        }
        // Bots of a random match pose as people: pool names, not CPU names.
        CardManager& cm = Table(0);
        for (Player* p : {cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft}) {
            // Seats held by people have no PlayerAI and are skipped; with three people only one
            // seat is checked here.
            if (auto* ai = p->GetComponent<PlayerAI>()) {
                EXPECT_TRUE(ai->m_realPlayer);
                EXPECT_FALSE(p->m_playerNickname.starts_with("CPU"));
            }
        }
        // All clients disconnect before the first session is destroyed. Each device's statics are
        // then restored ahead of its own session's reset.
        for (int i = 0; i < people; ++i) {
            OnDevice(i, [&] { devices[static_cast<size_t>(i)].client->Disconnect(); });
            devices[static_cast<size_t>(i)].gone = true;
        }
        for (size_t i = 0; i < devices.size(); ++i) {
            devices[i].statics.Restore();
            devices[i].session.reset();
        }
    }
}

TEST_F(Rooms, TheLogNamesAnArrivalsPictureByItsLengthOnly) {
    MeetInRandomRoom(2);
    std::vector<std::string> arrivals;
    // The log mixes the lines of all devices. Device 0 is in the room when the other arrives, so
    // its lines tell of the arrival.
    for (const DeviceLog::Line& l : log.lines) {
        if (l.device == 0 && l.text.starts_with("OnPlayerEnteredRoom id: "))
            arrivals.push_back(l.text);
    }
    // Without a line to look at, the loop below would pass having checked nothing.
    ASSERT_FALSE(arrivals.empty());
    for (const std::string& line : arrivals) {
        EXPECT_NE(line.find(" avatr:<picture of "), std::string::npos) << line;
        // The length is checked as well, as a line could carry the short form and still have the
        // data after it.
        EXPECT_LT(line.size(), 200u) << "picture data in the log";
    }
}

TEST_F(Rooms, TheStartTimerNeverRefillsARoomWhoseMatchHasBegun) {
    MeetInRandomRoom(4);  // full at once: the match starts before the 30 s
    ASSERT_TRUE(RunUntil([&] { return HandStartedEverywhere(4); }, 20));
    // A seat comes free while the 30 s are still running, which is what a late refill would need.
    OnDevice(3, [&] { devices[3].client->Disconnect(); });
    devices[3].gone = true;
    // Forty seconds more go past the 30 s counted from the meeting.
    RunUntil([] { return false; }, 40);
    // The one start is that of the full room; a timer firing later would add a second.
    EXPECT_EQ(log.Count(0, "NetManager SendStartRoom "), 1);
    EXPECT_EQ(log.Count(0, "NetManager SendBotInfos "), 0);
    EXPECT_EQ(BotsOn(0), 1);  // only the leaver's seat, played by the master
}

TEST_F(Rooms, ALostConnectionEndsTheMatchWithAMessageAndReturnsToTheMenu) {
    MeetInRandomRoom(2);
    ASSERT_TRUE(RunUntil([&] { return Net(1).InRoom(); }, 5));
    service->Shutdown();
    ASSERT_TRUE(RunUntil(
        [&] {
            // AtMainMenu is a static call, so it is asked within OnDevice, once for each device.
            return OnDevice(0, [] { return GameSession::AtMainMenu(); }) &&
                   OnDevice(1, [] { return GameSession::AtMainMenu(); }) &&
                   !devices[0].statics.endMessage.empty() && !devices[1].statics.endMessage.empty();
        },
        20));
    // The master learns it from the service; the other may first see the master go.
    EXPECT_EQ(devices[0].statics.endMessage, "The game server is shutting down.");
    // The menu must show the same text, not only have it kept in the statics.
    EXPECT_EQ(Ui(0).panels().Get<MainMenuScreen>()->message()->text,
              "The game server is shutting down.");
}

TEST_F(Rooms, TheHostsFillButtonSeatsBotsShownAsBotsAndStarts) {
    AddDevice();
    AddDevice();
    CreateCustom(0, "friends", "", "1000");
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    // A panel without this button passes too; where there is one, it must be switched on for the
    // host.
    EXPECT_TRUE(Ui(0).Table().m_room.fillBots == nullptr ||
                Ui(0).Table().m_room.fillBots->activeSelf());
    // The joiner names the fee it agrees to, and it must be the room's 1000.
    OnDevice(1, [&] { Net(1).JoinCustomRoom("friends", "", 1000); });
    ASSERT_TRUE(RunUntil([&] { return Net(1).InRoom(); }, 5));
    RunUntil([] { return false; }, 40);  // no timer in a custom room
    EXPECT_FALSE(Net(0).MatchStarted());
    OnDevice(0, [&] { Ui(0).FillBotsButton(); });
    ASSERT_TRUE(RunUntil([&] { return HandStartedEverywhere(2); }, 20));
    EXPECT_EQ(BotsOn(0), 2);
    EXPECT_TRUE(AllSeated(1));
    // Seats go by arrival: the host sees device 1 on its right, so the bots sit at its top and
    // left.
    EXPECT_TRUE(Table(0).m_playerUp->m_playerNickname.starts_with("CPU"));
    // The third seat by arrival is two places on from the host, its top, and one place on from
    // device 1, its right. Both must show the same bot.
    EXPECT_EQ(Table(1).m_playerRight->m_playerNickname, Table(0).m_playerUp->m_playerNickname);
    // The room's own fee was taken from both on entry.
    EXPECT_EQ(Coins(0), devices[0].coinsAtStart - 1000);
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart - 1000);
    // The joiner's game takes over the room's 1000 in place of the 1500 of a random match.
    EXPECT_EQ(Game(1).m_entenceFee, 1000);
}

TEST_F(Rooms, APasswordIsCheckedByTheServerAndAWrongOneChargesNothing) {
    AddDevice();
    AddDevice();
    CreateCustom(0, "locked", "open sesame", "2000");
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    // The password is no property of the room; the list shows only that it has one.
    const NetRoom* room = devices[0].client->CurrentRoom();
    // Properties hold values of several types; get_if gives null for one that is no string, and
    // such a value cannot be the password.
    for (const auto& [key, value] : room->props)
        EXPECT_NE(std::get_if<std::string>(&value) ? *std::get_if<std::string>(&value) : "",
                  "open sesame");
    OnDevice(1, [&] { Net(1).GetCustomRooms(); });
    ASSERT_TRUE(
        RunUntil([&] { return !Ui(1).panels().Get<CustomRoomScreen>()->rooms().empty(); }, 5));
    // This test opens a single room, so the first in the list is the locked one.
    EXPECT_TRUE(Ui(1).panels().Get<CustomRoomScreen>()->rooms().front().hasPassword);

    // The admitted case has to come last, since device 1 is in the room from then on. The second
    // password is the beginning of the right one, so a partial match must not do.
    struct Case {
        const char* password;
        bool admitted;
    } cases[] = {{"", false}, {"open", false}, {"open sesame", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        OnDevice(1, [&] { Net(1).JoinCustomRoom("locked", c.password, 2000); });
        // Either outcome ends the wait; the checks below decide whether it was the right one.
        RunUntil([&] { return Net(1).InRoom() || !Net(1).LastFailure().empty(); }, 5);
        EXPECT_EQ(Net(1).InRoom(), c.admitted);
        EXPECT_EQ(Coins(1), devices[1].coinsAtStart - (c.admitted ? 2000 : 0));
        if (!c.admitted) {
            EXPECT_EQ(Net(1).LastFailure(), "Wrong password.");
        }
    }
}

TEST_F(Rooms, FailuresShowTheServersReasonAndChargeNothing) {
    AddDevice();
    AddDevice();
    CreateCustom(0, "taken", "", "1500");
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    // The requests are kept as functions so that each runs in the loop, on device 1. The fee of
    // 99999999 is refused for want of coins before it is compared with the room's 1500, while 1000
    // is affordable and fails on that comparison.
    struct Case {
        std::function<void()> request;
        const char* failure;
    } cases[] = {
        {[&] { Net(1).CreateCustomRoom("taken", "", "1500", "CUSTOM"); },
         "A room with that name exists already."},
        {[&] { Net(1).JoinCustomRoom("nowhere", "", 1500); }, "There is no room with that name."},
        {[&] { Net(1).JoinCustomRoom("taken", "", 99999999); },
         "Not enough coins: this room's entrance fee is 99999999."},
        {[&] { Net(1).JoinCustomRoom("taken", "", 1000); },  // the fee shown was not the room's
         "This room's entrance fee is 1500, not the 1000 you agreed to; nothing was charged."},
        {[&] { Net(1).CreateCustomRoom("x", "", "15 coins", "CUSTOM"); },
         "The entrance fee must be a whole number of coins."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        OnDevice(1, c.request);
        ASSERT_TRUE(RunUntil([&] { return !Net(1).LastFailure().empty() && !Net(1).InRoom(); }, 5));
        EXPECT_EQ(Net(1).LastFailure(), c.failure);
        // No case may take a coin, so the balance at the start serves for all of them.
        EXPECT_EQ(Coins(1), devices[1].coinsAtStart);
    }
}

TEST_F(Rooms, ARandomSearchPassesOverRoomsOfAnotherFee) {
    AddDevice();
    AddDevice();
    CreateCustom(0, "dear", "", "5000");
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    // A random match costs 1500, so the open room at 5000 does not fit and the search ends in a
    // new room with device 1 as its master.
    OnDevice(1, [&] { Net(1).StartMultiplayer(); });
    ASSERT_TRUE(RunUntil([&] { return Net(1).InRoom(); }, 5));
    EXPECT_NE(Net(1).RoomName(), "dear");
    EXPECT_TRUE(Net(1).IsMaster());
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart - 1500);
}

TEST_F(Rooms, CancellingASearchLeavesTheRoomThatArrivesAfterwards) {
    AddDevice();
    // Both calls are made in one step with no time run between them, so the cancel is in before
    // the room can arrive.
    OnDevice(0, [&] {
        Net(0).StartMultiplayer();
        Net(0).CancelRequest();
    });
    // Five seconds give the room time to arrive and be left again.
    RunUntil([] { return false; }, 5);
    EXPECT_FALSE(Net(0).InRoom());
    EXPECT_EQ(Coins(0), devices[0].coinsAtStart);
    EXPECT_EQ(Game(0).m_gameMode, GameMode::Menu);
}

TEST_F(Rooms, LaterArrivalsAreSeatedByArrivalOnEveryDevice) {
    MeetInRandomRoom(4);
    ASSERT_TRUE(RunUntil([&] { return HandStartedEverywhere(4); }, 20));
    // Device 1 saw arrivals 3 and 4 enter after it: right and top by the relative-seat rule.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(AllSeated(i)) << i;
    // Seen from device i, the right seat is device i+1, the top i+2 and the left i+3, counted
    // modulo 4. For device 1 that gives 2, 3 and 0; for device 3 the right seat is 0.
    EXPECT_EQ(Table(1).m_playerRight->m_playerMultiplayer->m_userID,
              Table(2).m_player->m_playerMultiplayer->m_userID);
    EXPECT_EQ(Table(1).m_playerUp->m_playerMultiplayer->m_userID,
              Table(3).m_player->m_playerMultiplayer->m_userID);
    EXPECT_EQ(Table(1).m_playerLeft->m_playerMultiplayer->m_userID,
              Table(0).m_player->m_playerMultiplayer->m_userID);
    EXPECT_EQ(Table(3).m_playerRight->m_playerMultiplayer->m_userID,
              Table(0).m_player->m_playerMultiplayer->m_userID);
    // Once the match has begun the room is closed: a late joiner is refused, charged nothing.
    const std::string room = Net(0).RoomName();
    AddDevice();
    // The fee is the right one, so the closed room is the only ground for a refusal.
    OnDevice(4, [&] { Net(4).JoinCustomRoom(room, "", 1500); });
    ASSERT_TRUE(RunUntil([&] { return !Net(4).LastFailure().empty(); }, 5));
    EXPECT_EQ(Net(4).LastFailure(), "The room is closed: its match has begun.");
    EXPECT_EQ(Coins(4), devices[4].coinsAtStart);
    EXPECT_EQ(hiddenViolations, 0);
}

TEST_F(Rooms, CallsFromASenderThatMayNotActForTheSeatAreIgnored) {
    MeetInRandomRoom(4);
    ASSERT_TRUE(RunUntil([&] { return HandStartedEverywhere(4); }, 20));
    RunUntil([&] { return Table(0).m_player->m_ready && Table(1).m_player->m_ready; }, 10);
    // The user id names the seat in a call, so anyone in the room can quote it; the receivers have
    // to compare it with the sender.
    const std::string victim = Table(1).m_player->m_playerMultiplayer->m_userID;
    const std::string room = Net(2).RoomName();
    const size_t before = Table(3).m_playerUp->m_cardList.size();  // device 1 is top on 3
    struct Case {
        const char* method;
        std::vector<NetValue> args;
    } cases[] = {
        // Device 2 speaks for device 1's seat, or takes the master's decisions.
        {"RPCPlayCard", {victim, std::vector<std::string>{"0-2", "0-3", "0-4"}, room}},
        {"RPCEmoji", {victim, std::int64_t{1}, room}},
        {"RPCBotInfos", {std::string("bot"), std::string("Mallory"), std::string(""), room}},
        {"RPCFinishGame", {room}},
        // Device 1 itself, but for another room.
        {"RPCEmoji", {victim, std::int64_t{1}, std::string("elsewhere")}},
    };
    // The calls go straight through the client, past the checks device 2's own game would make
    // before sending.
    for (const Case& c : cases)
        devices[2].client->Call(c.method, c.args, RpcTarget::Others);
    // Kept short on purpose: a set properly played by the top seat in this time would change the
    // card count too.
    RunUntil([] { return false; }, 0.5);
    EXPECT_EQ(Table(3).m_playerUp->m_cardList.size(), before);
    EXPECT_FALSE(Table(3).m_playerUp->m_emojiImage && Table(3).m_playerUp->m_emojiImage->enabled);
    EXPECT_FALSE(FinishShown(3));
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(Table(i).m_playerRight->m_playerNickname, "Mallory");
    // The same emoji from its own seat's device is shown.
    OnDevice(1, [&] { Ui(1).EmojiButton(1); });
    RunUntil([] { return false; }, 0.5);
    // Shows that device 3 can display this emoji, so its absence above came from the refusal.
    EXPECT_TRUE(Table(3).m_playerUp->m_emojiImage->enabled);
}

}  // namespace
}  // namespace fs::test
