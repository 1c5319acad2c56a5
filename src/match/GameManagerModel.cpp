// The table's steps given to the match driver, and what the table reads from it.
#include <algorithm>
#include <cassert>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"
#include "seats/PlayerController.h"

namespace fs {

// Looks the seat up in this device's own order, whatever the master's view is. The result is
// nullptr while there is no CardManager, which is why ClearTable tests it before use.
Player* GameManager::OwnPlayerAt(Seat seat) {
    const CardManager* cm = CardManager::m_instance;
    return cm ? cm->SeatAt(seat) : nullptr;
}

// Searches by comparing objects. The test on `player` keeps a null argument from matching a seat
// that has no object.
std::optional<Seat> GameManager::OwnSeatOf(const Player* player) {
    for (Seat seat : kPlayOrder) {
        if (player && OwnPlayerAt(seat) == player)
            return seat;
    }
    return std::nullopt;
}

Player* GameManager::PlayerAt(Seat seat) const {
    if (Player* master = MasterViewAt(seat))
        return master;
    return OwnPlayerAt(seat);
}

// The inverse of PlayerAt, not of OwnPlayerAt: the seat returned indexes the model's arrays
// (totals, hand points, cards). For a place on this device's screen use OwnSeatOf.
std::optional<Seat> GameManager::SeatOf(const Player* player) const {
    for (Seat seat : kPlayOrder) {
        if (player && PlayerAt(seat) == player)
            return seat;
    }
    return std::nullopt;
}

// Goes from the model's seat to its object and then to where that object sits here. If the
// master's object sits on this device's left, the model's Local yields m_playerLeftTable. With no
// object found, the seat is used as it stands.
SceneObject* GameManager::TablePlace(Seat seat) const {
    const std::array<SceneObject*, kSeatCount> places{m_playerTable, m_playerRightTable,
                                                      m_playerUpTable, m_playerLeftTable};
    return places[Index(OwnSeatOf(PlayerAt(seat)).value_or(seat))];
}

// With `decides` false DrivesTable() is false, so OnDeal, OnArranged and OnPlayed hand the table's
// steps to the driver. Every seat is Remote, the local one included.
DriverConfig GameManager::FollowerConfig() {
    DriverConfig config;
    config.decides = false;
    config.control = {SeatControl::Remote, SeatControl::Remote, SeatControl::Remote,
                      SeatControl::Remote};
    config.logArrangements = false;
    return config;
}

// This also ends driving: DrivesTable() is false until a deciding driver is put in, so
// StartOfflineGame resets first and drives last. The settlement has to go too, or TotalOf would
// keep showing the old match's experience.
void GameManager::ResetMatch() {
    m_driver = MatchDriver(FollowerConfig(), nullptr);
    m_settled.reset();
}

void GameManager::TakeUpMatch(const MatchState& from) {
    m_driver = MatchDriver(FollowerConfig(), nullptr, from);
    m_settled.reset();
}

void GameManager::ClearTable() {
    // Stopped before anything is destroyed, so no waiting sequence resumes on cards that are gone.
    StopAllCoroutines();
    for (Seat seat : kPlayOrder) {
        Player* p = OwnPlayerAt(seat);
        if (!p)
            continue;
        p->StopAllCoroutines();
        // The player, its controller and its AI each have sequences of their own to stop. A seat
        // may lack either part, hence the null test.
        for (Behaviour* part : {static_cast<Behaviour*>(p->GetComponent<PlayerController>()),
                                static_cast<Behaviour*>(p->GetComponent<PlayerAI>())}) {
            if (part)
                part->StopAllCoroutines();
        }
        p->Winned();  // the tricks taken go to the pile, as at a trick's end
        for (SceneObject* card : p->m_cardList)
            scene().Destroy(card);
        // The list holds plain pointers, so it is emptied before ResetDeck to leave none to a
        // destroyed card.
        p->m_cardList.clear();
        p->ResetDeck();
    }
    for (SceneObject* place :
         {m_playerTable, m_playerRightTable, m_playerUpTable, m_playerLeftTable}) {
        for (int k = 0; place && k < place->childCount(); ++k)
            scene().Destroy(place->GetChild(k));
    }
    m_loopStarted = false;
    // Marks the local turn as over, as CloseLocalTurn does.
    m_isPlayed = true;
    if (MatchView* view = MatchView::Current()) {
        view->CloseReadyPanel();
        view->ClosePlayButton();
        view->ArrowActive(0, false);
        view->CloseScoreboardButton();
    }
    ResetMatch();
}

// The driver has already run the command when this is called; only its outcome arrives here.
// Events are taken even after a refusal, so none are left for the next step to read again.
void GameManager::Step(const Result<>& step) {
    TakeEvents();
    if (step.ok())
        return;
    Log::Error("match step refused: ", step.error());
    assert(false && "the table took a step the rules refuse");
}

// If several tricks are waiting, the last winner stands. Other kinds of event are dropped unread.
void GameManager::TakeEvents() {
    for (const MatchEvent& e : m_driver.Events()) {
        if (e.kind == EventKind::TrickTaken)
            m_trickWinner = e.seat;
    }
    m_driver.ClearEvents();
}

const MatchState& GameManager::ShownModel() const {
    const MatchNet* net = m_gameMode == GameMode::Online ? MatchNet::Current() : nullptr;
    const MatchState* satOut = net ? net->SatOutMatch() : nullptr;
    return satOut ? *satOut : Model();
}

int GameManager::TotalOf(const Player* player) const {
    const std::optional<Seat> seat = SeatOf(player);
    if (!seat)
        return 0;
    // The local seat is tested with OwnSeatOf because on a member's device the model's Local is
    // the master.
    if (m_settled && m_gameMode == GameMode::Online && OwnSeatOf(player) == Seat::Local)
        return m_settled->experience;
    return ShownModel().Totals()[Index(*seat)];
}

int GameManager::HandPointsOf(const Player* player, int hand) const {
    const std::optional<Seat> seat = SeatOf(player);
    const MatchState& shown = ShownModel();
    // Hands count from 1: with two hands closed, 1 and 2 are read, while 0 and 3 give 0 points.
    if (!seat || hand < 1 || hand > shown.HandsPlayed())
        return 0;
    return shown.HandPoints(hand)[Index(*seat)];
}

int GameManager::PointsThisHandOf(const Player* player) const {
    const std::optional<Seat> seat = SeatOf(player);
    return seat ? ShownModel().PointsThisHand()[Index(*seat)] : 0;
}

void GameManager::OnDeal(const std::vector<CardList>& hands) {
    m_loopStarted = false;
    if (DrivesTable())
        return;  // the driver's own deal, being laid out
    // A deal after a finished match opens a new one, so the old totals are dropped before the
    // driver gets the cards.
    if (Model().IsOver())
        ResetMatch();
    if (hands.size() != kSeatCount)
        return Step(Result<>::Fail("a deal of " + std::to_string(hands.size()) + " hands"));
    // The hands come in this device's seat order; the driver holds them in the dealer's.
    std::array<CardList, kSeatCount> dealt;
    for (Seat own : kPlayOrder) {
        const std::optional<Seat> seat = SeatOf(OwnPlayerAt(own));
        if (!seat)
            return Step(Result<>::Fail("a deal to a seat that is not at the table"));
        // If the master's object sits on this device's left, hands[3] becomes dealt[0], the
        // model's Local.
        dealt[Index(*seat)] = hands[Index(own)];
    }
    Step(m_driver.Deal(dealt));
}

void GameManager::OnArranged(const Player* player, const CardList& order) {
    std::optional<Seat> seat = SeatOf(player);
    if (DrivesTable()) {
        if (!seat)
            return;
        // Brings the driver up to the scene's time first, so the order and the ready count from
        // now and not from its last step.
        CatchUpDriver();
        // Ready is tried only on an accepted order; otherwise the refusal of the order itself
        // reaches the table.
        Result<> ready = m_driver.Arrange(*seat, order);
        if (ready)
            ready = m_driver.Ready(*seat);
        return Command(ready);
    }
    // A ready call for a seat whose order is already fixed (the local seat hears its own).
    if (!seat || (Model().Phase() != MatchPhase::Deal && Model().Cards(*seat).ready))
        return;
    if (Result<> arranged = m_driver.Arrange(*seat, order); !arranged)
        return Step(arranged);
    // This Step also collects the events of the Arrange above, which is passed to Step only when
    // refused.
    Step(m_driver.Ready(*seat));
}

void GameManager::OnPlayed(const Player* player, const CardList& cards) {
    std::optional<Seat> seat = SeatOf(player);
    // On a table the driver drives, every set is the driver's before a card moves.
    if (!seat || DrivesTable())
        return;
    Step(m_driver.Play(*seat, cards));
}

// Does not go through Step: a refused set from another device is the caller's to handle, so it is
// neither logged nor asserted. Events are still taken, so m_trickWinner is current before the
// cards move.
Result<> GameManager::OnRemotePlayed(const Player* player, const CardList& cards) {
    std::optional<Seat> seat = SeatOf(player);
    if (!seat)
        return Result<>::Fail("a set from a seat that is not at the table");
    Result<> played = m_driver.Play(*seat, cards);
    TakeEvents();
    return played;
}

Result<> GameManager::CheckRemotePlayed(const Player* player, const CardList& cards) const {
    std::optional<Seat> seat = SeatOf(player);
    if (!seat)
        return Result<>::Fail("a set from a seat that is not at the table");
    // The copy takes its events with it, so a trick won in the trial never reaches m_trickWinner.
    // An accepted set must still be given through OnRemotePlayed.
    MatchDriver trial = m_driver;
    return trial.Play(*seat, cards);
}

void GameManager::OnHandClosed() {
    // The first reset of a table opens the score sheets; no hand is closed by it.
    m_sheetsOpen = true;
    // A deciding driver closes the hand on its own clock. A follower is moved on here, and only
    // from HandOver, so a reset at another time leaves the match alone.
    if (DrivesTable() || Model().Phase() != MatchPhase::HandOver)
        return;
    // The hand's last trick is still shown: the driver closes the hand (and the match).
    Step(m_driver.RunToNextEvent() ? Result<>{} : Result<>::Fail("the hand did not close"));
}

}  // namespace fs
