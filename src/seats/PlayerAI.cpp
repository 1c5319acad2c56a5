/*
 * Runs a bot's seat through two coroutines. StartAI begins one that waits, arranges the hand by
 * level and calls Ready; Start begins the emoji loop on a networked seat. SetAvatar and
 * SetBotAvatar name the seat and set m_realPlayer, the flag the loop tests before each wait.
 */
#include "seats/PlayerAI.h"

#include <cstdint>

#include "platform/engine/Random.h"
#include "rules/StrongArrangement.h"
#include "seats/AvatarNick.h"
#include "seats/Player.h"
#include "seats/SeatHooks.h"

namespace fs {

void PlayerAI::Awake() {
    m_player = GetComponent<Player>();
}

void PlayerAI::Start() {
    if (GetComponent<SeatRelay>())
        StartCoroutine(IBotEmijies());
}

void PlayerAI::SetAvatar() {
    AvatarNick* names = AvatarNick::m_instance;
    if (!m_player || !names)
        return;
    if (GetComponent<SeatRelay>()) {
        m_realPlayer = true;
        m_player->SetPlayerInfo(names->GetNickname(), names->GetAvatar());
    } else {
        m_realPlayer = false;
        m_player->SetPlayerInfo(names->GetBotNickname(), names->m_cpuAvatar);
    }
}

void PlayerAI::SetBotAvatar() {
    AvatarNick* names = AvatarNick::m_instance;
    if (!m_player || !names)
        return;
    m_realPlayer = false;
    m_player->SetPlayerInfo(names->GetBotNickname(), names->m_cpuAvatar);
}

Routine PlayerAI::ISortCards() {
    const float wait = Random::Default().Range(0.5f, 1.5f);
    // Drawn before the wait, so the bots draw in the order they start, as the simulator does.
    const std::uint64_t seed = m_level == BotLevel::Strong ? Random::Default().NextU64() : 0;
    co_await WaitForSeconds(wait);
    if (!m_player)
        co_return;
    const CardList hand = m_player->CardsInPlayOrder();
    // The strong arrangement takes exactly 13 cards; a strong bot with 12, say, falls back to
    // AutoSortCards, as other levels do.
    if (m_level == BotLevel::Strong && hand.size() == 13) {
        m_player->SortedDeck(ArrangeForLevel(m_level, hand, m_tieRank, seed, kStrongSamples));
    } else {
        m_player->AutoSortCards();
    }
    m_player->Ready();
}

void PlayerAI::StartAI() {
    StartCoroutine(ISortCards());
}

Routine PlayerAI::IBotEmijies() {
    // m_realPlayer must be true when the loop first tests it: once the routine has ended, setting
    // the flag later does not revive it.
    while (object().activeInHierarchy() && m_realPlayer) {
        co_await WaitForSeconds(Random::Default().Range(30, 120));
        AvatarNick* names = AvatarNick::m_instance;
        SeatRelay* relay = GetComponent<SeatRelay>();
        // Continuing leads back to the wait, so a missing relay skips one emoji without spinning.
        if (!names || !relay || names->m_emojies.empty())
            continue;
        relay->SendEmoji(Random::Default().Range(0, static_cast<int>(names->m_emojies.size())));
    }
}

}  // namespace fs
