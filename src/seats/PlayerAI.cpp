#include "seats/PlayerAI.h"

#include "platform/engine/Random.h"
#include "seats/Player.h"

namespace fs {

void PlayerAI::Awake() {
    m_player = GetComponent<Player>();
}

Routine PlayerAI::ISortCards() {
    co_await WaitForSeconds(Random::Default().Range(0.5f, 1.5f));
    if (!m_player)
        co_return;
    m_player->AutoSortCards();
    m_player->Ready();
}

void PlayerAI::StartAI() {
    StartCoroutine(ISortCards());
}

}  // namespace fs
