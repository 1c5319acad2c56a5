/*
 * Relays between a seat's Player and the network. Outgoing calls pass to NetManager with m_userID
 * as the sender and are dropped while no NetManager exists, so the id must be filled before the
 * seat sends. Incoming calls act on the Player found in Awake and leave the table alone without
 * one.
 */
#include "online/PlayerMultiplayer.h"

#include "online/NetManager.h"
#include "online/OnlineHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "seats/AvatarNick.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"
#include "seats/PlayerController.h"

namespace fs {

namespace {
NetManager* Net() {
    return NetManager::m_instance;
}
}  // namespace

void PlayerMultiplayer::Awake() {
    m_player = GetComponent<Player>();
    if (m_player) {
        m_player->m_playerMultiplayer = this;
        m_player->m_relay = this;
    }
}

void PlayerMultiplayer::OnDestroy() {
    // The links are cleared only while the Player still points here, so a relay that has since
    // taken this one's place stays connected.
    if (m_player && m_player->m_playerMultiplayer == this) {
        m_player->m_playerMultiplayer = nullptr;
        m_player->m_relay = nullptr;
    }
}

void PlayerMultiplayer::Ready() {
    Log::Error("PlayerMultiplayer Ready ", m_userID);
    if (Net())
        Net()->SendReady(m_userID);
}

void PlayerMultiplayer::PlayCard(const CardList& playedCrads) {
    if (Net())
        Net()->SendPlayCard(m_userID, playedCrads);
}

void PlayerMultiplayer::SendEmoji(int emojiID) {
    if (Net())
        Net()->SendEmoji(m_userID, emojiID);
}

void PlayerMultiplayer::SetReady() {
    if (m_player)
        m_player->SetReady();
}

void PlayerMultiplayer::SetActivatePlay() {
    if (m_player)
        m_player->SetActivatePlay();
}

void PlayerMultiplayer::SetPlayCard(const std::vector<Card>& cards) {
    if (!m_player || GetComponent<PlayerAI>() || GetComponent<PlayerController>())
        return;
    m_player->SetPlayCard(cards);
}

void PlayerMultiplayer::SetPlayerInfo(const std::string& userID, const std::string& nickname,
                                      const std::string& avatar) {
    // Stored before the null check, so outgoing calls carry the id even with no Player to show the
    // name.
    m_userID = userID;
    Log::Error("player info multi ", nickname);
    if (!m_player)
        return;
    Sprite picture =
        AvatarNick::m_instance ? AvatarNick::m_instance->GetPlayerAvatar(avatar) : Sprite();
    m_player->SetPlayerInfo(nickname, std::move(picture));
}

void PlayerMultiplayer::SetEmoji(int emojiID) {
    if (!m_player || !AvatarNick::m_instance)
        return;
    m_player->SetEmoji(AvatarNick::m_instance->GetEomji(emojiID));
    if (RoomSounds* sounds = RoomSounds::Current())
        sounds->StartEmojiAudio();
}

// Each call lengthens the stored id: from an empty one, the first call gives 16 characters and the
// second 32.
std::string PlayerMultiplayer::GetBotUserID() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    Random& random = Random::Default();
    // The characters sit at indexes 0 to 35; index 36 is the terminating zero.
    for (int i = 0; i < 16; ++i)
        m_userID += kChars[random.Range(0, 36)];
    return m_userID;
}

}  // namespace fs
