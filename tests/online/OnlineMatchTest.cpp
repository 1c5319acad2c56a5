// Whole online matches of four devices in one process.
#include "cards/CardDisplay.h"
#include "online/OnlineFixture.h"
#include "online/PlayerMultiplayer.h"
#include "platform/engine/LocalSettings.h"
#include "screens/TablePanel.h"
#include "seats/PlayerAI.h"

namespace fs::test {
namespace {

constexpr double kMatchLimit = 6 * 3600;

class OnlineMatch : public OnlineFixture {
  protected:
    // The seat of device i that holds arrival a (devices arrive in order, device 0 first).
    Player* SeatOfArrival(int i, int a) {
        CardManager& cm = Table(i);
        Player* byRelative[4] = {cm.m_player, cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft};
        return byRelative[((a - (i + 1)) % 4 + 4) % 4];
    }
    bool AllFinished(const std::vector<int>& who) {
        for (int i : who) {
            if (!FinishShown(i))
                return false;
        }
        return true;
    }
};

TEST_F(OnlineMatch, FourDevicesPlayOneMatchAndAgreeOnEveryTotal) {
    MeetInRandomRoom(4);
    ASSERT_TRUE(RunUntil(
        [&] {
            return AllFinished({0, 1, 2, 3});
        },
        kMatchLimit))
        <<
        [&] {
            std::string out;
            for (int i = 0; i < 4; ++i) {
                out += "device " + std::to_string(i) + (FinishShown(i) ? " finished" : " playing") +
                       " mode " + std::to_string(static_cast<int>(Game(i).m_gameMode)) + " totals";
                for (int a = 1; a <= 4; ++a) {
                    out += " [";
                    for (int v : HandScores(i, SeatOfArrival(i, a)))
                        out += std::to_string(v) + ",";
                    out += "]";
                }
                out += "\n";
            }
            return out;
        }();

    // Every device shows the same totals and hand scores for each arrival.
    for (int a = 1; a <= 4; ++a) {
        const Player* reference = SeatOfArrival(0, a);
        for (int i = 1; i < 4; ++i) {
            const Player* seat = SeatOfArrival(i, a);
            EXPECT_EQ(seat->m_playerNickname, reference->m_playerNickname) << i << " " << a;
            // Online the settlement raises the local seat's own total by half; compare the
            // hand scores, which are the same on every device.
            EXPECT_EQ(HandScores(i, seat), HandScores(0, reference))
                << "device " << i << " arrival " << a;
        }
    }
    // Each device settled its own seat by its place in the ranking of the common totals (ties
    // in the master's order local, top, right, left: arrivals 1, 3, 2, 4); the fee was 1500.
    for (int i = 0; i < 4; ++i) {
        CardManager& cm = Table(i);
        std::vector<const Player*> order{SeatOfArrival(i, 1), SeatOfArrival(i, 3),
                                         SeatOfArrival(i, 2), SeatOfArrival(i, 4)};
        std::stable_sort(order.begin(), order.end(), [&](const Player* x, const Player* y) {
            return HandsTotal(i, x) > HandsTotal(i, y);
        });
        const int place =
            static_cast<int>(std::find(order.begin(), order.end(), cm.m_player) - order.begin()) +
            1;
        EXPECT_GE(HandsTotal(i, order[0]), 1000);
        // Every device followed the match on its own model to the end, with the same ranking.
        for (const auto& l : log.lines)
            EXPECT_FALSE(l.device == i && l.text.starts_with("match step refused: ")) << l.text;
        EXPECT_TRUE(Game(i).Model().IsOver()) << "device " << i;
        std::vector<Player*> ranked;
        OnDevice(i, [&] { ranked = Game(i).Ranking(); });
        EXPECT_TRUE(std::equal(ranked.begin(), ranked.end(), order.begin(), order.end()))
            << "device " << i;
        EXPECT_EQ(Game(i).Model().Fault(), "") << "device " << i;
        // The finish panel shows the settlement the device's own match gave it.
        ASSERT_TRUE(Game(i).Settled()) << "device " << i;
        EXPECT_EQ(Game(i).Settled()->place, place) << "device " << i;
        EXPECT_EQ(Game(i).m_entenceFee, 1500);
        EXPECT_EQ(Coins(i),
                  devices[static_cast<size_t>(i)].coinsAtStart - 1500 + PayForPlace(place, 1500))
            << "device " << i << " place " << place;
        // The online experience rule: the local total times 1.5, the fraction dropped.
        EXPECT_EQ(devices[static_cast<size_t>(i)].statics.experience,
                  static_cast<int>(HandsTotal(i, cm.m_player) * 1.5));
    }
    // Each device reported its own online match to the achievement rules (the four devices of
    // this process share one local-settings store): four matches, exactly one win.
    EXPECT_EQ(LocalSettings::Current().GetInt("ONLINECOUNT"), 4);
    EXPECT_EQ(LocalSettings::Current().GetInt("ONLINEWIN"), 1);
    EXPECT_EQ(LocalSettings::Current().GetInt("COINSROOM"), 1500);
    EXPECT_EQ(hiddenViolations, 0);
    // Every relayed call came through the guards; no device dropped a call of a known seat.
    EXPECT_EQ(log.Count(-1, "RPCPlayCard "), 0);
    EXPECT_EQ(log.Count(-1, "RPCActivatePlay "), 0);
    EXPECT_EQ(log.Count(-1, "SetPlayCard HATA"), 0);
    EXPECT_EQ(log.Count(-1, "remote set refused: "), 0);
    EXPECT_EQ(log.Count(-1, "match step refused: "), 0);
}

TEST_F(OnlineMatch, APersonWhoLeavesOnHisTurnIsPlayedByTheMastersBotAtOnce) {
    MeetInRandomRoom(4);
    devices[2].autoPlay = false;
    // Device 2 readies by hand and then waits on its turn without pressing play.
    bool leftOnTurn = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!leftOnTurn) {
                OnDevice(2, [&] {
                    if (Ui(2).Table().m_readyGamePanel->activeInHierarchy())
                        Ui(2).ReadyButton();
                });
                if (OnDevice(2, [&] { return Ui(2).playButtonActive(); })) {
                    OnDevice(2, [&] { devices[2].client->Disconnect(); });
                    devices[2].gone = true;
                    leftOnTurn = true;
                }
            }
            return AllFinished({0, 1, 3});
        },
        kMatchLimit));
    ASSERT_TRUE(leftOnTurn);
    // The master seated a bot there; the others still show the person who left.
    Player* onMaster = SeatOfArrival(0, 3);
    EXPECT_NE(onMaster->GetComponent<PlayerAI>(), nullptr);
    EXPECT_EQ(SeatOfArrival(1, 3)->m_playerNickname, onMaster->m_playerNickname);
    EXPECT_EQ(SeatOfArrival(1, 3)->GetComponent<PlayerAI>(), nullptr);
    EXPECT_EQ(hiddenViolations, 0);
}

TEST_F(OnlineMatch, APersonWhoLeavesBeforeReadyIsArrangedAndReadiedByTheBotAtOnce) {
    MeetInRandomRoom(4);
    devices[3].autoPlay = false;
    ASSERT_TRUE(RunUntil([&] { return Ui(3).Table().m_readyGamePanel->activeInHierarchy(); }, 60));
    OnDevice(3, [&] { devices[3].client->Disconnect(); });
    devices[3].gone = true;
    // The hand begins: the master gives the first turn, and the match goes on to its finish.
    ASSERT_TRUE(RunUntil([&] { return log.Count(0, "NetManager ActivatePlay ") > 0; }, 10));
    EXPECT_TRUE(SeatOfArrival(0, 4)->m_ready || SeatOfArrival(0, 4)->m_cardList.size() < 13);
    ASSERT_TRUE(RunUntil([&] { return AllFinished({0, 1, 2}); }, kMatchLimit));
    // The ready heard back from the room started no second loop: every set came in turn.
    EXPECT_EQ(log.Count(-1, "remote set refused: "), 0);
    EXPECT_EQ(log.Count(-1, "match step refused: "), 0);
}

// Sets of a member that the rules refuse (out of turn, and of the wrong size) move nothing on
// any device: the master's turn loop stays where it was, every device keeps following the match
// on its model, and all agree on every hand to the end.
TEST_F(OnlineMatch, ARefusedSetOfAMemberMovesNothingAnywhere) {
    MeetInRandomRoom(4);
    // The first turn of the match is the master's own seat: device 2 is not to play.
    ASSERT_TRUE(RunUntil([&] { return log.Count(0, "NetManager ActivatePlay ") > 0; }, 120));
    OnDevice(2, [&] {
        Player* own = Table(2).m_player;
        CardList held;
        for (SceneObject* obj : own->m_cardList)
            held.push_back(obj->GetComponent<CardDisplay>()->m_card);
        const std::string id = own->m_playerMultiplayer->m_userID;
        Net(2).SendPlayCard(id, CardList(held.begin(), held.begin() + 3));
        Net(2).SendPlayCard(id, CardList(held.begin(), held.begin() + 2));
    });
    ASSERT_TRUE(RunUntil([&] { return AllFinished({0, 1, 2, 3}); }, kMatchLimit));
    // Each other device refused both sets.
    for (int i : {0, 1, 3})
        EXPECT_EQ(log.Count(i, "remote set refused: "), 2) << "device " << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Game(i).Model().IsOver()) << "device " << i;
        for (int a = 1; a <= 4; ++a) {
            EXPECT_EQ(HandScores(i, SeatOfArrival(i, a)), HandScores(0, SeatOfArrival(0, a)))
                << "device " << i << " arrival " << a;
        }
    }
    EXPECT_EQ(log.Count(-1, "match step refused: "), 0);
}

// A member that stays in the room but never readies nor plays does not hold the match: the
// master's turn time runs out for it, its bot readies and plays that seat through the seat's own
// calls, and the other devices finish the match agreeing on every hand.
TEST_F(OnlineMatch, ASilentMemberIsReadiedAndPlayedByTheMastersBot) {
    MeetInRandomRoom(4);
    devices[2].autoPlay = false;
    devices[2].gone = true;  // connected, never run again: it sends nothing more
    ASSERT_TRUE(RunUntil([&] { return AllFinished({0, 1, 3}); }, kMatchLimit));
    EXPECT_GT(log.Count(0, "NetManager ready time over "), 0);
    EXPECT_GT(log.Count(0, "NetManager turn time over "), 0);
    for (int i : {0, 1, 3}) {
        EXPECT_TRUE(Game(i).Model().IsOver()) << "device " << i;
        for (int a = 1; a <= 4; ++a) {
            EXPECT_EQ(HandScores(i, SeatOfArrival(i, a)), HandScores(0, SeatOfArrival(0, a)))
                << "device " << i << " arrival " << a;
        }
    }
    EXPECT_EQ(log.Count(-1, "remote set refused: "), 0);
}

TEST_F(OnlineMatch, TheTurnTimerPlaysForAPersonWhoDoesNotPressPlay) {
    MeetInRandomRoom(4);
    devices[1].autoPlay = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            OnDevice(1, [&] {
                if (Ui(1).Table().m_readyGamePanel->activeInHierarchy())
                    Ui(1).ReadyButton();
            });
            return OnDevice(1, [&] { return Ui(1).playButtonActive(); });
        },
        120));
    // Nobody presses play: 15 s later the timer's ring is full and the set has been played.
    const double start = clockNow;
    ASSERT_TRUE(RunUntil([&] { return Table(1).m_player->m_cardList.size() == 10; }, 20));
    EXPECT_GE(clockNow - start, 15.0);
    EXPECT_TRUE(  // the master sees it
        RunUntil([&] { return Table(0).m_playerRight->m_tablePosition->childCount() == 3; }, 2));
}

TEST_F(OnlineMatch, TheMasterLeavingEndsTheMatchAndRefundsTheFee) {
    MeetInRandomRoom(4);
    ASSERT_TRUE(RunUntil(
        [&] { return Net(1).MatchStarted() && Game(1).m_gameMode == GameMode::Online; }, 60));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Coins(i), devices[static_cast<size_t>(i)].coinsAtStart - 1500);
    OnDevice(0, [&] { devices[0].client->Disconnect(); });
    devices[0].gone = true;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (int i = 1; i < 4; ++i) {
                if (!OnDevice(i, [] { return GameSession::AtMainMenu(); }) ||
                    NetManager::m_endMessage.empty())
                    return false;
            }
            return true;
        },
        60));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(Coins(i), devices[static_cast<size_t>(i)].coinsAtStart) << i;
        EXPECT_EQ(devices[static_cast<size_t>(i)].statics.endMessage,
                  "The host left the room; the match cannot go on. Your fee was refunded.");
    }
}

}  // namespace
}  // namespace fs::test
