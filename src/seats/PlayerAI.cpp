#include "seats/PlayerAI.h"

#include "online/PlayerMultiplayer.h"
#include "platform/engine/Random.h"
#include "seats/AvatarNick.h"
#include "seats/Player.h"

namespace fs {

void PlayerAI::Awake() {
    m_player = GetComponent<Player>();
}

void PlayerAI::Start() {
    if (GetComponent<PlayerMultiplayer>())
        StartCoroutine(IBotEmijies());
}

void PlayerAI::SetAvatar() {
    AvatarNick* names = AvatarNick::m_instance;
    if (!m_player || !names)
        return;
    if (GetComponent<PlayerMultiplayer>()) {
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
    co_await WaitForSeconds(Random::Default().Range(0.5f, 1.5f));
    if (!m_player)
        co_return;
    m_player->AutoSortCards();
    m_player->Ready();
}

void PlayerAI::StartAI() {
    StartCoroutine(ISortCards());
}

Routine PlayerAI::IBotEmijies() {
    while (object().activeInHierarchy() && m_realPlayer) {
        co_await WaitForSeconds(Random::Default().Range(30, 120));
        AvatarNick* names = AvatarNick::m_instance;
        PlayerMultiplayer* multi = GetComponent<PlayerMultiplayer>();
        if (!names || !multi || names->m_emojies.empty())
            continue;
        multi->SendEmoji(Random::Default().Range(0, static_cast<int>(names->m_emojies.size())));
    }
}

}  // namespace fs
