// The online side of the match controller: what the master client tells the other devices.
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "online/NetManager.h"

namespace fs {

namespace {
NetManager* OnlineNet(const GameManager& gm) {
    return gm.m_gameMode == GameMode::Online ? NetManager::m_instance : nullptr;
}
}  // namespace

void GameManager::SendCalculate() {
    if (NetManager* net = OnlineNet(*this))
        net->SendCalculate();
}

void GameManager::SendScoreboard() {
    if (NetManager* net = OnlineNet(*this))
        net->SendScoreboard();
}

void GameManager::SendFinishGame() {
    if (NetManager* net = OnlineNet(*this))
        net->SendFinishGame();
}

std::array<Player*, 4> GameManager::SeatsLocalTopLeftRight() const {
    const CardManager& cm = *CardManager::m_instance;
    std::array<Player*, 4> own{cm.m_player, cm.m_playerUp, cm.m_playerLeft, cm.m_playerRight};
    NetManager* net = OnlineNet(*this);
    if (!net || net->IsMaster() || net->MyArrival() <= 0)
        return own;
    // The master is arrival 1; its top, left and right are arrivals 3, 4 and 2.
    return {net->SeatOfArrival(1), net->SeatOfArrival(3), net->SeatOfArrival(4),
            net->SeatOfArrival(2)};
}

void GameManager::NextOnlineHand() {
    if (NetManager* net = OnlineNet(*this))
        net->DistributeCardsAgain();
}

}  // namespace fs
