// The offline table as a view of its match driver: the driver decides and keeps the time, the
// table shows its events and hands it the person's commands.
#include <algorithm>
#include <vector>

#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "seats/Player.h"

namespace fs {

namespace {
CardManager& Cards() {
    return *CardManager::m_instance;
}
MatchView* UI() {
    return MatchView::Current();
}
}  // namespace

void GameManager::DriveOfflineMatch(BotLevel level) {
    DriverConfig config;
    config.mode = GameMode::Offline;
    config.entranceFee = m_entenceFee;
    config.botLevel = level;
    for (Seat seat : kPlayOrder)
        config.control[Index(seat)] = seat == Seat::Local ? SeatControl::Person : SeatControl::Bot;
    config.speed = m_gameSpeed;
    BeginDriving(config);
    CatchUpDriver();  // the first deal is due at once
}

void GameManager::BeginDriving(const DriverConfig& config) {
    m_driver = MatchDriver(config, &Random::Default());
    m_settled.reset();
    m_eventsShown = 0;
    m_showing = 0;
    m_trickShown = false;
    m_driver.StartClockAt(scene().time().time);
}

void GameManager::Update(float /*deltaTime*/) {
    CatchUpDriver();
}

void GameManager::CatchUpDriver() {
    // While an event is being shown the driver is already at the scene's time; a command given
    // then (automatic play) must not run the driver on under the event being shown.
    if (!DrivesTable() || m_showing > 0)
        return;
    const double now = scene().time().time;
    while (m_driver.StepAt(now)) {
        if (m_trickShown && !m_driver.ShowsTrick())
            ClearTrick();
        ShowEvents();
    }
    if (now > m_driver.Time())
        m_driver.Advance(now - m_driver.Time());
    ArmWake();
}

void GameManager::ShowEvents() {
    ++m_showing;
    while (m_eventsShown < m_driver.Events().size()) {
        // A copy: showing it may give a command, whose events are appended.
        const MatchEvent e = m_driver.Events()[m_eventsShown++];
        ShowEvent(e);
    }
    if (--m_showing == 0) {
        m_driver.ClearEvents();
        m_eventsShown = 0;
    }
}

void GameManager::ShowEvent(const MatchEvent& e) {
    // A room's master tells the room of each step before it shows it: showing one may take the
    // next (the person's automatic play), whose call must follow.
    const bool room = RunsRoomMatch();
    if (room)
        RelayEvent(e);
    switch (e.kind) {
        case EventKind::Dealt:
            // From the second hand on the scoreboard closes first; its next-round step lays
            // the deal out. A room's first hand lies on the table since the room was made.
            if (e.hand > 1 && UI()) {
                UI()->CloseScoreboardButton();
                UI()->NextRoundButton();
            } else if (!room) {
                LayOutDeal();
            }
            break;
        case EventKind::SeatReady:
            ShowReady(e.seat);
            break;
        case EventKind::TurnOf:
            ShowTurn(e.seat);
            break;
        case EventKind::SetPlayed:
            ShowPlayed(e);
            break;
        case EventKind::TrickTaken:
            ShowTrick(e.seat);
            break;
        case EventKind::HandOver:
            ShowHandOver();
            break;
        case EventKind::MatchOver:
            FinishMatch();
            break;
    }
}

void GameManager::Command(const Result<>& step) {
    if (MatchView* ui = UI())
        ui->SetTableNotice(step ? std::string() : step.error());
    ShowEvents();
    ArmWake();
}

void GameManager::LeaveMatch() {
    if (!DrivesTable())
        return;
    CatchUpDriver();
    Command(m_driver.Leave(Seat::Local));
}

void GameManager::PlaceDeal() {
    std::vector<CardList> hands(kSeatCount);
    for (Seat seat : kPlayOrder) {
        const auto held = Model().Cards(seat).hand.view();
        hands[Index(seat)] = CardList(held.begin(), held.end());
    }
    Cards().DistributeDealt(std::move(hands));
}

void GameManager::LayOutDeal() {
    PlaceDeal();
    Cards().DistributeCardAnimation();
    StartCoroutine(AddPlayers());
}

void GameManager::ShowReady(Seat seat) {
    Player* player = PlayerAt(seat);
    // The card objects take the order the match fixed: a bot's arrangement (also for a person
    // who left); a person's own lies as it left them.
    const auto fixed = m_driver.Order(seat);
    const CardList order(fixed.begin(), fixed.end());
    if (player->CardsInPlayOrder() != order)
        player->SortedDeck(order);
    player->MarkReady();
    Cards().Ready();
}

void GameManager::ShowTurn(Seat seat) {
    Player* player = PlayerAt(seat);
    Log::Debug("----------------- Oyanayacak ", player->object().name());
    // The person's controls take a turn the match waits for; a bot's set comes from the match.
    player->ShowTurn(m_driver.Options(seat).Allows(CommandKind::Play));
}

void GameManager::ShowPlayed(const MatchEvent& e) {
    PlayerAt(e.seat)->ShowPlayed(e.Cards());
    if (Model().Phase() == MatchPhase::Trick)
        Log::Debug("El bitti Kazanani bul");
    else
        Log::Debug("----------------- play card cagirdi IGameLoop simulation");
}

void GameManager::ShowTrick(Seat winnerSeat) {
    // The cards of the four places in the trick tie order, each set in its table order: the
    // order in which the winner takes them.
    std::vector<CardDisplay*> taken;
    for (Seat seat : kTrickTieOrder) {
        const SceneObject* place = TablePlace(seat);
        for (int k = 0; k < place->childCount(); ++k) {
            if (auto* d = place->GetChild(k)->GetComponent<CardDisplay>())
                taken.push_back(d);
        }
    }
    m_trickWinner = winnerSeat;
    Player* winner = PlayerAt(winnerSeat);
    winner->WinCards(taken);
    if (winner == Cards().m_player && MatchSounds::Current())
        MatchSounds::Current()->StartWinAudio();
    if (UI())
        UI()->ArrowActive(ArrowAngleFor(winner), true);
    m_trickShown = true;
}

void GameManager::ClearTrick() {
    for (Seat seat : kTrickTieOrder)
        OwnPlayerAt(seat)->Winned();
    if (UI())
        UI()->ArrowActive(0, false);
    m_trickShown = false;
}

void GameManager::ShowHandOver() {
    Cards().ResetDecks();
    ++m_gameCount;
    if (!Model().IsOver() && UI())
        UI()->ScoreboardActive();
}

void GameManager::ArmWake() {
    const double due = m_driver.NextDue();
    if (due == m_wakeDue)
        return;
    if (m_wake)
        StopCoroutine(m_wake);
    m_wake = {};
    m_wakeDue = due;
    if (due != MatchDriver::kNever) {
        m_wake = StartCoroutine(WakeAfter(std::max(0.0, due - scene().time().time)));
    }
}

Routine GameManager::WakeAfter(double seconds) {
    co_await WaitForSeconds(seconds);
}

}  // namespace fs
