#include "online/PlayerMultiplayer.h"

#include "seats/Player.h"

namespace fs {

void PlayerMultiplayer::Awake() {
    m_player = GetComponent<Player>();
    if (m_player)
        m_player->m_playerMultiplayer = this;
}

void PlayerMultiplayer::OnDestroy() {
    if (m_player && m_player->m_playerMultiplayer == this)
        m_player->m_playerMultiplayer = nullptr;
}

}  // namespace fs
