// A member of a room that speaks the protocol but not by the game's rules, among real devices:
// whatever it sends, every honest device finishes the match, and all agree on every hand, the
// ranking and the pay. Also the departures before a match starts, with the fee on every device.
#include "online/OnlineFixture.h"
#include "online/PlayerMultiplayer.h"
#include "rules/CardCode.h"
#include "rules/MatchSettlement.h"
#include "screens/RoomPanels.h"
#include "screens/TablePanel.h"

namespace fs::test {
namespace {

constexpr double kMatchLimit = 6 * 3600;

class HostileMember : public OnlineFixture {
  protected:
    Player* Seat(int i, int arrival) {
        return OnDevice(i, [&] { return Net(i).SeatOfArrival(arrival); });
    }
    std::string IdOf(const Player* p) {
        return p->m_playerMultiplayer ? p->m_playerMultiplayer->m_userID : std::string();
    }
    bool AllFinished(const std::vector<int>& who) {
        if (eachFrame)
            eachFrame();
        for (int i : who) {
            if (!FinishShown(i))
                return false;
        }
        return true;
    }
    // The seat device `who` plays, in device i's model.
    std::optional<fs::Seat> SeatIn(int i, int who) {
        Player* seat = Seat(i, Net(who).MyArrival());
        return OnDevice(i, [&] { return Game(i).SeatOf(seat); });
    }
    // Whether device i's model has device `who` to play now.
    bool ToPlay(int i, int who) {
        const std::optional<fs::Seat> at = SeatIn(i, who);
        const MatchState& match = Game(i).Model();
        return at && match.Phase() == MatchPhase::Play && match.ToPlay() == *at;
    }
    // The codes of what device `who` holds, as its own model knows it.
    std::vector<std::string> HandOf(int who) {
        const std::optional<fs::Seat> at = SeatIn(who, who);
        if (!at)
            return {};
        const auto hand = Game(who).Model().Cards(*at).hand.view();
        return ListToString(CardList(hand.begin(), hand.end()));
    }
    int SetSize() { return Game(0).Model().SetSize(); }
    // The hands the match had, as the master counts them.
    int HandsOfTheMatch() { return Game(0).Model().HandsPlayed(); }
    // Device 3 plays `codes` for its own seat, bypassing its game.
    void PlayAs3(const std::vector<std::string>& codes) {
        devices[3].client->Call("RPCPlayCard", {IdOf(Table(3).m_player), codes, Net(3).RoomName()},
                                RpcTarget::AllBuffered);
    }
    // Runs until device 3's turn (by every device's model), sends `codes` as its set and checks
    // that nothing moved: the master still waits for device 3 and keeps its hand.
    void AttackOnOwnTurn(const std::function<std::vector<std::string>()>& codes) {
        ASSERT_TRUE(RunUntil(
            [&] {
                for (int i = 0; i < 4; ++i) {
                    if (!ToPlay(i, 3))
                        return false;
                }
                return true;
            },
            600));
        const std::vector<std::string> held = HandOf(3);
        PlayAs3(codes());
        RunUntil([] { return false; }, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(ToPlay(i, 3)) << "device " << i;
        EXPECT_EQ(HandOf(3), held);
    }
    // The master, which sees every hand, refused device 3's set (the other devices play a
    // member's set only once the master sends it on).
    void ExpectSetsRefused() { EXPECT_GE(log.Count(0, "remote set refused: "), 1); }
    // The master's timer played every turn of device 3's seat (and, when `readied`, readied it
    // every hand); device 3 took each of those steps as its own and sent none of its own after.
    void ExpectPlayedByTheMaster(bool readied) {
        EXPECT_EQ(log.Count(0, "NetManager turn time over "), 4 * HandsOfTheMatch());
        EXPECT_EQ(log.Count(3, "NetManager SendPlayCard "), 0);
        EXPECT_EQ(log.Count(3, "remote set refused: "), 0);
        if (readied) {
            EXPECT_EQ(log.Count(0, "NetManager ready time over "), HandsOfTheMatch());
            EXPECT_EQ(log.Count(3, "NetManager SendReady "), 0);
        }
    }

    std::function<void()> eachFrame;  // run while waiting for the finish
    int staleControls = 0;            // frames counted by CountStaleControls

    // Counts a frame in which device `i` offers its player a step already taken for its seat:
    // the ready panel of a seat that is ready, or the play button out of the seat's turn.
    void CountStaleControls(int i) {
        const std::optional<fs::Seat> at = SeatIn(i, i);
        if (!at)
            return;
        const bool readyUp = Ui(i).Table().m_readyGamePanel->activeInHierarchy();
        if ((readyUp && Game(i).Model().Cards(*at).ready) ||
            (Ui(i).playButtonActive() && !ToPlay(i, i)))
            ++staleControls;
    }

    // Devices `who` finished one match at `fee` and agree on it: the same people by arrival,
    // the same hand scores, the same ranking; each was paid by its own place.
    void ExpectAgreement(const std::vector<int>& who, int fee) {
        ASSERT_TRUE(RunUntil([&] { return AllFinished(who); }, kMatchLimit));
        const int ref = who.front();
        std::vector<std::string> ranking;
        OnDevice(ref, [&] {
            for (Player* p : Game(ref).Ranking())
                ranking.push_back(IdOf(p));
        });
        for (int i : who) {
            SCOPED_TRACE("device " + std::to_string(i));
            for (int a = 1; a <= 4; ++a) {
                const Player* mine = Seat(i, a);
                const Player* theirs = Seat(ref, a);
                EXPECT_EQ(IdOf(mine), IdOf(theirs)) << "arrival " << a;
                EXPECT_EQ(HandScores(i, mine), HandScores(ref, theirs)) << "arrival " << a;
            }
            EXPECT_TRUE(Game(i).Model().IsOver());
            std::vector<std::string> own;
            OnDevice(i, [&] {
                for (Player* p : Game(i).Ranking())
                    own.push_back(IdOf(p));
            });
            EXPECT_EQ(own, ranking);
            const std::string me = IdOf(Table(i).m_player);
            const int place =
                static_cast<int>(std::find(own.begin(), own.end(), me) - own.begin()) + 1;
            EXPECT_EQ(Game(i).m_entenceFee, fee);
            EXPECT_EQ(Coins(i),
                      devices[static_cast<size_t>(i)].coinsAtStart - fee + PayForPlace(place, fee))
                << "place " << place;
        }
        EXPECT_EQ(hiddenViolations, 0);
        for (int i : who)
            EXPECT_EQ(log.Count(i, "match step refused: "), 0) << "device " << i;
    }

    void WaitForTheFirstTurn() {
        ASSERT_TRUE(RunUntil(
            [&] {
                if (eachFrame)
                    eachFrame();
                for (int i = 0; i < 4; ++i) {
                    if (devices[static_cast<size_t>(i)].gone)
                        continue;
                    if (!Net(i).MatchStarted() || Table(i).m_player->m_cardList.size() != 13)
                        return false;
                }
                return Table(0).m_player->m_ready;
            },
            30));
    }
};

// Device 3 plays its own seat honestly and, through the same connection, attacks; or it stays
// connected and falls silent. Either way the honest devices finish and agree.
TEST_F(HostileMember, AMemberThatAttacksInTheMatchBreaksNothing) {
    struct Case {
        const char* attack;
        std::function<void()> run;
        std::function<void()> check = [] {};
        bool byHand = false;  // device 3 readies but plays by hand (its turn lasts its timer)
        bool silent = false;  // device 3 is no longer run from `run` on; only 0-2 are honest
        double pace = 1;      // device 3's clock against the others' (slow below 1)
        bool presses = true;  // device 3's player presses the ready panel
    } cases[] = {
        {"takes another's user id as its name and plays that seat",
         [this] {
             const std::string victim = IdOf(Table(1).m_player);
             const std::string room = Net(3).RoomName();
             ProtocolClient& c = *devices[3].client;
             c.SetPlayerName(victim);
             c.Call("RPCReady", {victim, room}, RpcTarget::AllBuffered);
             c.Call("RPCPlayCard", {victim, std::vector<std::string>{"0-2", "1-2", "2-2"}, room},
                    RpcTarget::AllBuffered);
             c.Call("RPCEmoji", {victim, std::int64_t{2}, room}, RpcTarget::AllViaServer);
         }},
        {"sends emoji far faster than a person could",
         [this] {
             const std::string me = IdOf(Table(3).m_player);
             const std::string room = Net(3).RoomName();
             for (int k = 0; k < 30; ++k) {
                 devices[3].client->Call("RPCEmoji", {me, std::int64_t{k % 5}, room},
                                         RpcTarget::AllViaServer);
             }
         },
         [this] {
             // A few are shown; the rest are dropped on every device, nobody cut off.
             for (int i = 0; i < 3; ++i) {
                 EXPECT_GE(log.Count(i, "NetManager RPCEmoji over its pace"), 20) << i;
             }
         }},
        {"fills the room's call buffer",
         [this] {
             const std::string room = Net(3).RoomName();
             for (int k = 0; k < 8; ++k) {
                 devices[3].client->Call("RPCNote", {std::string(31 * 1024, 'n'), room},
                                         RpcTarget::AllBuffered);
             }
         }},
        {"plays a set another device holds",
         [this] {
             // Held by device 2: only the master and device 2 can tell it is not device 3's.
             AttackOnOwnTurn([this] {
                 std::vector<std::string> theirs = HandOf(2);
                 theirs.resize(static_cast<size_t>(SetSize()));
                 return theirs;
             });
         },
         [this] { ExpectSetsRefused(); }, true},
        {"plays an empty set",
         [this] { AttackOnOwnTurn([] { return std::vector<std::string>{}; }); },
         [this] { ExpectSetsRefused(); }, true},
        {"plays one held card several times",
         [this] {
             AttackOnOwnTurn([this] {
                 return std::vector<std::string>(static_cast<size_t>(SetSize()), HandOf(3).front());
             });
         },
         [this] { ExpectSetsRefused(); }, true},
        {"plays a set of its own out of turn",
         [this] {
             ASSERT_TRUE(RunUntil([&] { return ToPlay(0, 0); }, 600));
             std::vector<std::string> own = HandOf(3);
             own.resize(static_cast<size_t>(SetSize()));
             PlayAs3(own);
             RunUntil([] { return false; }, 1);
             EXPECT_EQ(HandOf(3).size(), 13u);
         },
         [this] { ExpectSetsRefused(); }, true},
        {"never readies", [this] { devices[3].gone = true; },
         [this] {
             // The master readies the seat and plays it when its time is over, every hand.
             EXPECT_EQ(log.Count(0, "NetManager ready time over "), HandsOfTheMatch());
             EXPECT_EQ(log.Count(0, "NetManager turn time over "), 4 * HandsOfTheMatch());
         },
         false, true},
        {"readies every hand but never plays",
         [this] {
             devices[3].gone = true;
             eachFrame = [this, readied = -1]() mutable {
                 const MatchState& match = Game(0).Model();
                 if (match.Phase() == MatchPhase::Arrange && match.HandsPlayed() != readied) {
                     readied = match.HandsPlayed();
                     devices[3].client->Call("RPCReady",
                                             {IdOf(Table(3).m_player), Net(3).RoomName()},
                                             RpcTarget::AllBuffered);
                 }
             };
         },
         [this] { EXPECT_EQ(log.Count(0, "NetManager turn time over "), 4 * HandsOfTheMatch()); },
         false, true},
        // An honest member on a slow device: its own turn timer runs out after the master's.
        {"runs slow and leaves every turn to its timer", [] {},
         [this] { ExpectPlayedByTheMaster(false); }, true, false, 0.5},
        {"runs slow and never touches its table",
         [this] { eachFrame = [this] { CountStaleControls(3); }; },
         [this] {
             ExpectPlayedByTheMaster(true);
             EXPECT_EQ(staleControls, 0);
         },
         true, false, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        devices.clear();
        log.lines.clear();
        hiddenViolations = 0;
        eachFrame = nullptr;
        staleControls = 0;
        service = InProcessService::Create([this] {
            InProcessService::Config config;
            config.clock = [this] { return clockNow; };
            return config;
        }());
        for (int i = 0; i < 4; ++i)
            AddDevice();
        devices[3].player = AutoPlayer(!c.byHand);
        devices[3].pace = c.pace;
        devices[3].autoPlay = c.presses;
        MeetInRandomRoom(4);
        if (c.silent)
            c.run();
        WaitForTheFirstTurn();
        if (!c.silent)
            c.run();
        const std::vector<int> honest =
            c.silent ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 1, 2, 3};
        ExpectAgreement(honest, 1500);
        c.check();
        for (int i : honest)
            EXPECT_EQ(log.Count(i, "NetManager disconnected"), 0) << "device " << i;
        eachFrame = nullptr;
        for (auto& d : devices) {
            d.statics.Restore();
            d.session.reset();
        }
    }
}

TEST_F(HostileMember, AMemberCannotChangeTheRoomsFee) {
    for (int i = 0; i < 3; ++i)
        AddDevice();
    OnDevice(0, [&] { Net(0).CreateCustomRoom("friends", "", "1500", "CUSTOM"); });
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    OnDevice(1, [&] { Net(1).JoinCustomRoom("friends", "", 1500); });
    ASSERT_TRUE(RunUntil([&] { return Net(1).InRoom(); }, 5));
    devices[1].client->SetRoomProperties({{"FEE", NetValue(std::string("99999"))}});
    RunUntil([] { return false; }, 1);
    // The next joiner is charged the fee it was shown, and the match goes on.
    OnDevice(2, [&] { Net(2).JoinCustomRoom("friends", "", 1500); });
    ASSERT_TRUE(RunUntil([&] { return Net(2).InRoom(); }, 5)) << Net(2).LastFailure();
    OnDevice(0, [&] { Ui(0).FillBotsButton(); });
    ExpectAgreement({0, 1, 2}, 1500);
}

TEST_F(HostileMember, ADepartureBeforeTheStartFreesTheSeatAndRefundsTheLeaverOnce) {
    for (int i = 0; i < 5; ++i)
        AddDevice();
    OnDevice(0, [&] { Net(0).CreateCustomRoom("club", "", "2000", "CUSTOM"); });
    ASSERT_TRUE(RunUntil([&] { return Net(0).InRoom(); }, 5));
    for (int i : {1, 2}) {
        OnDevice(i, [&] { Net(i).JoinCustomRoom("club", "", 2000); });
        ASSERT_TRUE(RunUntil([&] { return Net(i).InRoom(); }, 5));
    }
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart - 2000);
    // Device 1 leaves from the table before anything is dealt.
    OnDevice(1, [&] { Ui(1).ExitGameButton(); });
    ASSERT_TRUE(RunUntil(
        [&] {
            return OnDevice(1, [] { return GameSession::AtMainMenu(); }) &&
                   Net(2).MyArrival() == 2 && IdOf(Seat(0, 3)).empty();
        },
        10));
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart) << "refunded, once";
    // The host shows device 2 in the freed seat and nobody in the one left over.
    EXPECT_EQ(IdOf(Seat(0, 2)), IdOf(Table(2).m_player));
    EXPECT_EQ(IdOf(Seat(2, 1)), IdOf(Table(0).m_player));
    // The room is still listed and open, and a later joiner takes the next seat.
    OnDevice(3, [&] { Net(3).GetCustomRooms(); });
    ASSERT_TRUE(
        RunUntil([&] { return !Ui(3).panels().Get<CustomRoomScreen>()->rooms().empty(); }, 5));
    EXPECT_EQ(Ui(3).panels().Get<CustomRoomScreen>()->rooms().front().name, "club");
    EXPECT_TRUE(Ui(3).panels().Get<CustomRoomScreen>()->rooms().front().open);
    OnDevice(3, [&] { Net(3).JoinCustomRoom("club", "", 2000); });
    ASSERT_TRUE(RunUntil([&] { return Net(3).InRoom(); }, 5)) << Net(3).LastFailure();
    EXPECT_EQ(Net(3).MyArrival(), 3);
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(IdOf(Seat(0, 3)), IdOf(Table(3).m_player));
    EXPECT_EQ(IdOf(Seat(2, 3)), IdOf(Table(3).m_player));
    OnDevice(0, [&] { Ui(0).FillBotsButton(); });
    ExpectAgreement({0, 2, 3}, 2000);
    EXPECT_EQ(Coins(1), devices[1].coinsAtStart);

    // One who waited alone and leaves before any match gets the fee back too.
    OnDevice(4, [&] { Net(4).CreateCustomRoom("solo", "", "3000", "CUSTOM"); });
    ASSERT_TRUE(RunUntil([&] { return Net(4).InRoom(); }, 5));
    EXPECT_EQ(Coins(4), devices[4].coinsAtStart - 3000);
    OnDevice(4, [&] { Ui(4).ExitGameButton(); });
    ASSERT_TRUE(
        RunUntil([&] { return OnDevice(4, [] { return GameSession::AtMainMenu(); }); }, 10));
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(Coins(4), devices[4].coinsAtStart);
}

}  // namespace
}  // namespace fs::test
