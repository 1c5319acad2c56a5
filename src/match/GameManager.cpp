#include "match/GameManager.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/MatchHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "rules/MatchSettlement.h"
#include "rules/MatchTimes.h"
#include "rules/SetValue.h"
#include "seats/CurvedHand.h"
#include "seats/Player.h"

namespace fs {

GameManager* GameManager::m_instance = nullptr;

namespace {
CardManager& Cards() {
    return *CardManager::m_instance;
}
MatchView* UI() {
    return MatchView::Current();
}
// The turn of the trick's arrow from the local seat towards the winner's: the top seat is
// straight across, the left and right seats a quarter turn either way.
int ArrowAngleTo(Seat seat) {
    switch (seat) {
        case Seat::Top:
            return 180;
        case Seat::Left:
            return -90;
        case Seat::Right:
            return 90;
        case Seat::Local:
            break;
    }
    return 0;
}
}  // namespace

void GameManager::Awake() {
    m_instance = this;
    CardEvents::Register(this);
    SeatEvents::Register(this);
}

void GameManager::Start() {}

void GameManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
    CardEvents::Unregister(this);
    SeatEvents::Unregister(this);
}

void GameManager::StartOffline() {
    if (DrivesTable())
        return LayOutDeal();
    Cards().DistributeCards();
    Cards().DistributeCardAnimation();
    StartCoroutine(AddPlayers());
}

void GameManager::StartOnline() {
    Cards().DistributeCardAnimation();
    StartCoroutine(AddPlayers());
}

Routine GameManager::AddPlayers() {
    co_await WaitForSeconds(4);
    Player* local = Cards().m_player;
    if (local->m_curvedHand)
        local->m_curvedHand->m_speed = 5;
    co_await WaitForSeconds(1);
    // Online the room may have readied the seat already (its ready time ran out there first).
    if (UI() && !local->m_ready)
        UI()->EnableReadyGamePanel();
    if (local->m_curvedHand)
        local->m_curvedHand->m_speed = 10;
}

void GameManager::StartGame() {
    // A second "all ready" of the same deal (a ready heard back from the room) starts no
    // second loop.
    if (m_loopStarted)
        return;
    m_loopStarted = true;
    Log::Debug("Baslat");
}

void GameManager::PlayPlayer() {
    m_isPlayed = true;
    if (DrivesTable()) {
        CatchUpDriver();
        return Command(m_driver.Play(Seat::Local));
    }
    // A member's own set goes to the room; the master's word plays it.
    Cards().m_player->PlayCard();
}

int GameManager::CalculateScore(const SceneObject* parent) {
    std::array<const Card*, 4> cards{};
    size_t n = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        auto* display = parent->GetChild(i)->GetComponent<CardDisplay>();
        if (!display || !display->m_card)
            continue;
        if (n == cards.size())
            return 0;  // more than four: no set
        cards[n++] = display->m_card;
    }
    return SetValue(std::span<const Card* const>(cards.data(), n));
}

int GameManager::ArrowAngleFor(const Player* seat) const {
    const CardManager& cm = Cards();
    for (Seat s : kOtherSeats) {
        if (seat == cm.SeatAt(s))
            return ArrowAngleTo(s);
    }
    return 0;
}

Player* GameManager::TakeTrick() {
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
    // The driver takes the trick, unless a set of the next trick already made it do so.
    if (Model().Phase() == MatchPhase::Trick)
        Step(m_driver.RunToNextEvent() ? Result<>{} : Result<>::Fail("the trick was not taken"));
    Player* winner = PlayerAt(m_trickWinner);
    winner->WinCards(taken);
    return winner;
}

void GameManager::CalculateSimulate() {
    Log::Debug("CalculateSimulate");
    Player* winner = TakeTrick();
    StartCoroutine(IArrowSimulate());
    if (UI())
        UI()->ArrowActive(ArrowAngleFor(winner), true);
}

Routine GameManager::IArrowSimulate() {
    co_await WaitForSeconds(kTrickShownSeconds);
    for (Seat seat : kTrickTieOrder)
        OwnPlayerAt(seat)->Winned();
    if (UI())
        UI()->ArrowActive(0, false);
}

std::vector<Player*> GameManager::Ranking() const {
    std::vector<Player*> ranking;
    for (Seat seat : Model().Ranking())
        ranking.push_back(PlayerAt(seat));
    return ranking;
}

void GameManager::SetFinishGame() {
    Cards().ResetDecks();
    if (Model().IsOver())
        FinishMatch();
}

void GameManager::FinishMatch() {
    TellMatchFinished();
    const std::vector<Player*> ranking = Ranking();
    // The ranking as this device seats it, for the local seat's place.
    std::array<Seat, kSeatCount> own = kRankingTieOrder;
    for (size_t i = 0; i < own.size() && i < ranking.size(); ++i) {
        if (std::optional<Seat> seat = OwnSeatOf(ranking[i]))
            own[i] = *seat;
    }
    const Settlement settlement =
        SettleLocal(own, TotalOf(Cards().m_player), m_gameMode, m_entenceFee);
    // The totals on the finish panel are the match's; the local one counts as experience
    // online from the settlement on.
    if (UI())
        UI()->SetFinishPanel(ranking, settlement);
    if (!m_settled) {
        m_settled = settlement;
        if (!LeaveSettlementToServer()) {
            bool paid = false;
            if (MatchLedger* ledger = MatchLedger::Current())
                paid = ledger->Settle(settlement, m_gameMode, m_entenceFee);
            if (paid && UI())
                UI()->NewNotification(settlement.pay);
        }
    }
    if (UI())
        UI()->ShowFinishPanel();
}

bool GameManager::ChangeAutoMode() {
    m_autoMode = !m_autoMode;
    return m_autoMode;
}

void GameManager::StartTurnTimer() {
    StartCoroutine(ITimerForMulti());
}

Routine GameManager::ITimerForMulti() {
    if (m_autoMode)
        co_return;
    m_isPlayed = false;
    // One step a second; the ring is full when the turn time is over.
    constexpr int kSteps = static_cast<int>(kOnlineTurnSeconds);
    int i = 1;
    for (;;) {
        co_await WaitForSeconds(1);
        if (UI())
            UI()->SetTurnTimerFill(static_cast<float>(i) / static_cast<float>(kSteps));
        if (m_isPlayed)
            break;
        ++i;
        if (i > kSteps)
            break;
    }
    if (!m_isPlayed && UI())
        UI()->PlayButton();
    if (UI())
        UI()->SetTurnTimerFill(0);
}

}  // namespace fs
