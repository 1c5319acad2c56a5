// The online side of the match controller: what the master client tells the other devices.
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

void GameManager::NextOnlineHand() {
    if (NetManager* net = OnlineNet(*this))
        net->DistributeCardsAgain();
}

}  // namespace fs
