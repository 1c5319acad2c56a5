// The online side of the match controller: what the master client tells the other devices.
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"

namespace fs {

namespace {
MatchNet* OnlineNet(const GameManager& gm) {
    return gm.m_gameMode == GameMode::Online ? MatchNet::Current() : nullptr;
}
}  // namespace

Player* GameManager::MasterViewAt(Seat seat) const {
    MatchNet* net = OnlineNet(*this);
    if (!net || net->IsMaster() || net->MyArrival() <= 0)
        return nullptr;
    // The master is arrival 1; its right, top and left are arrivals 2, 3 and 4.
    return net->SeatOfArrival(static_cast<int>(Index(seat)) + 1);
}

bool GameManager::LeaveSettlementToServer() {
    MatchNet* net = OnlineNet(*this);
    return net && net->LeaveSettlementToServer();
}

void GameManager::CloseLocalTurn() {
    m_isPlayed = true;
    if (MatchView* view = MatchView::Current())
        view->ClosePlayButton();
}

void GameManager::TellMatchFinished() {
    if (MatchNet* net = OnlineNet(*this))
        net->MatchFinished();
}

void GameManager::NextOnlineHand() {
    MatchNet* net = OnlineNet(*this);
    if (!net || !net->IsMaster() || !DrivesTable())
        return;
    // The hand the match dealt goes onto the table; its deal animation starts with the hand.
    PlaceDeal();
    net->DistributeCardsAgain();
}

}  // namespace fs
