// The room's master as a view of its match driver: the driver deals, plays the bots and runs
// the turn timers; the table shows its events as the offline table does, and each event goes
// to the room as its call. The members' calls come in as commands.
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "rules/MatchTimes.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"

namespace fs {

namespace {
MatchNet* RoomNet(const GameManager& gm) {
    MatchNet* net = gm.m_gameMode == GameMode::Online ? MatchNet::Current() : nullptr;
    return net && net->IsMaster() ? net : nullptr;
}
}  // namespace

bool GameManager::RunsRoomMatch() const {
    return RoomNet(*this) != nullptr;
}

void GameManager::DriveRoomMatch() {
    DriverConfig config;
    config.mode = GameMode::Online;
    config.entranceFee = m_entenceFee;
    config.botLevel = BotLevel::Classic;
    for (Seat seat : kPlayOrder) {
        const Player* player = OwnPlayerAt(seat);
        SeatControl control = SeatControl::Remote;
        if (seat == Seat::Local)
            control = SeatControl::Person;
        else if (player->GetComponent<PlayerAI>())
            control = SeatControl::Bot;
        config.control[Index(seat)] = control;
        if (player->m_relay)
            config.ids[Index(seat)] = player->m_relay->UserID();
    }
    config.speed = m_gameSpeed;
    config.turnSeconds = kOnlineTurnSeconds;
    config.timesPersons = false;  // the local turn ring plays for the person
    config.remoteGraceSeconds = kOwnCallMarginSeconds;
    config.botPlayMin = 1;
    config.botPlayMax = 3;
    config.holdsDeals = true;
    // The first hand was dealt when the room was made, and sent to each member as it arrived.
    std::array<CardList, kSeatCount> dealt;
    for (Seat seat : kPlayOrder) {
        const auto held = Model().Cards(seat).hand.view();
        dealt[Index(seat)] = CardList(held.begin(), held.end());
    }
    BeginDriving(config);
    (void)RoomCommand(m_driver.Deal(dealt), false);
}

void GameManager::StartRoomHand() {
    if (!DrivesTable())
        DriveRoomMatch();
    CatchUpDriver();
    (void)RoomCommand(m_driver.StartHand(), false);
}

Result<> GameManager::RoomCommand(const Result<>& step, bool fromMember) {
    if (!step) {
        if (!fromMember)
            Log::Error("match step refused: ", step.error());
        return step;
    }
    m_fromMember = fromMember;
    ShowEvents();
    m_fromMember = false;
    ArmWake();
    return step;
}

Result<> GameManager::RoomReady(const Player* seat) {
    const std::optional<Seat> at = SeatOf(seat);
    if (!at || !DrivesTable())
        return Result<>::Fail("a ready from a seat that is not at the table");
    CatchUpDriver();
    return RoomCommand(m_driver.Ready(*at), true);
}

Result<> GameManager::RoomSet(const Player* seat, const CardList& cards) {
    const std::optional<Seat> at = SeatOf(seat);
    if (!at || !DrivesTable())
        return Result<>::Fail("a set from a seat that is not at the table");
    if (cards.empty())
        return Result<>::Fail("an empty set");
    CatchUpDriver();
    return RoomCommand(m_driver.Play(*at, cards), true);
}

void GameManager::RoomLeft(const Player* seat) {
    const std::optional<Seat> at = SeatOf(seat);
    if (!at || !DrivesTable())
        return;
    CatchUpDriver();
    (void)RoomCommand(m_driver.Leave(*at), false);
}

void GameManager::RelayEvent(const MatchEvent& e) {
    if (MatchNet* net = RoomNet(*this))
        net->RelayStep(e, m_fromMember);
}

}  // namespace fs
