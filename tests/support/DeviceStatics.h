/*
 * Swaps the process-wide statics of the game between several simulated devices that share one
 * process. Save copies the statics into a snapshot, and Restore writes a snapshot back over them.
 * Around a device's frame the order is Restore, run, Save: without the Save, the next device's
 * Restore overwrites whatever that frame changed. The member defaults describe a device before its
 * start, which is what Fresh hands out. A static added to one of these classes needs a field here
 * plus a line in both Save and Restore, or its value leaks from one device into the next.
 */
#pragma once

#include <string>

#include "cards/CardEvents.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "online/NetManager.h"
#include "online/OnlineHooks.h"
#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "profile/DailyRewardManager.h"
#include "profile/GameService.h"
#include "profile/NotificationService.h"
#include "profile/ProfileHooks.h"
#include "screens/AdService.h"
#include "screens/AudioManager.h"
#include "screens/ShareService.h"
#include "screens/UIManager.h"
#include "seats/AvatarNick.h"
#include "seats/SeatHooks.h"

namespace fs::test {

// The process-wide state of one device: the managers' instances, the profile cache and the
// online flags. Several devices run in one process by swapping these in around each frame.
struct DeviceStatics {
    // Plain pointers that own nothing: the struct has no destructor that frees them, and copying a
    // snapshot copies only the addresses. The objects have to outlive each snapshot that may still
    // be restored. Mind the near twins: game is the GameManager, games the GameService.
    GameManager* game = nullptr;
    CardManager* cards = nullptr;
    UIManager* ui = nullptr;
    CloudService* cloud = nullptr;
    NetManager* net = nullptr;
    AvatarNick* names = nullptr;
    AudioManager* audio = nullptr;
    AchievementManager* achievements = nullptr;
    DailyRewardManager* daily = nullptr;
    NotificationService* notifications = nullptr;
    ShareService* share = nullptr;
    GameService* games = nullptr;
    AdService* ads = nullptr;
    // The registered implementations of the lower folders' interfaces.
    CardEvents* cardEvents = nullptr;
    // Null here means that the device had nothing registered at the time of the Save, or has not
    // started yet.
    SeatEvents* seatEvents = nullptr;
    SeatView* seatView = nullptr;
    SeatSounds* seatSounds = nullptr;
    MatchView* matchView = nullptr;
    MatchSounds* matchSounds = nullptr;
    MatchNet* matchNet = nullptr;
    MatchLedger* matchLedger = nullptr;
    RoomView* roomView = nullptr;
    RoomSounds* roomSounds = nullptr;
    ProfileView* profileView = nullptr;
    ProfileSounds* profileSounds = nullptr;
    // From here on the values themselves are held, since they are static members of CloudService
    // and NetManager rather than part of the instances. Swapping m_instance alone would leave one
    // device reading the coins or the room code of another.
    bool loaded = false;
    std::string avatar, nickname, peakHand, country;
    // These starting values reach the statics when a fresh snapshot is restored, so a new device
    // begins with zero coins and a gameSpeed of 2, whatever the previous device had left there.
    double experience = 0, coin = 0, won = 0, lost = 0, peakCoin = 0, gameSpeed = 2;
    // audioOn is the CloudService::m_audio setting; the name audio is already taken by the
    // AudioManager pointer above.
    bool sound = true, audioOn = true, vibrate = true, gameInvite = true;
    std::string roomCode = "MULTIPLAYER", endMessage;
    bool isConnected = false, ready = false;

    // Overwrites the whole snapshot, so it must run while this device's statics are still in
    // place. For example, if A's frame takes m_coin from 500 to 450, A.Save() has to come before
    // B.Restore(), or A gets 500 again on its next turn.
    void Save() {
        game = GameManager::m_instance;
        cards = CardManager::m_instance;
        ui = UIManager::m_instance;
        cloud = CloudService::m_instance;
        net = NetManager::m_instance;
        names = AvatarNick::m_instance;
        audio = AudioManager::m_instance;
        achievements = AchievementManager::m_instance;
        daily = DailyRewardManager::m_instance;
        notifications = NotificationService::m_instance;
        share = ShareService::m_instance;
        games = GameService::m_instance;
        ads = AdService::m_instance;
        // The interfaces are read through Current() and written back through Register(), whereas
        // the managers expose their m_instance directly.
        cardEvents = CardEvents::Current();
        seatEvents = SeatEvents::Current();
        seatView = SeatView::Current();
        seatSounds = SeatSounds::Current();
        matchView = MatchView::Current();
        matchSounds = MatchSounds::Current();
        matchNet = MatchNet::Current();
        matchLedger = MatchLedger::Current();
        roomView = RoomView::Current();
        roomSounds = RoomSounds::Current();
        profileView = ProfileView::Current();
        profileSounds = ProfileSounds::Current();
        loaded = CloudService::m_loaded;
        avatar = CloudService::m_avatar;
        nickname = CloudService::m_nickname;
        peakHand = CloudService::m_peakHand;
        country = CloudService::m_country;
        experience = CloudService::m_experience;
        coin = CloudService::m_coin;
        won = CloudService::m_won;
        lost = CloudService::m_lost;
        peakCoin = CloudService::m_peakCoin;
        gameSpeed = CloudService::m_gameSpeed;
        sound = CloudService::m_sound;
        audioOn = CloudService::m_audio;
        vibrate = CloudService::m_vibrate;
        gameInvite = CloudService::m_gameInvite;
        roomCode = NetManager::m_roomCode;
        endMessage = NetManager::m_endMessage;
        isConnected = NetManager::m_isConnected;
        ready = NetManager::m_ready;
    }
    // Leaves the snapshot unchanged, so it can be restored repeatedly. It saves nothing of what it
    // replaces: the device in place before must have been saved already.
    void Restore() const {
        GameManager::m_instance = game;
        CardManager::m_instance = cards;
        UIManager::m_instance = ui;
        CloudService::m_instance = cloud;
        NetManager::m_instance = net;
        AvatarNick::m_instance = names;
        AudioManager::m_instance = audio;
        AchievementManager::m_instance = achievements;
        DailyRewardManager::m_instance = daily;
        NotificationService::m_instance = notifications;
        ShareService::m_instance = share;
        GameService::m_instance = games;
        AdService::m_instance = ads;
        // For a fresh snapshot each of these calls passes null, which takes the place of the
        // previous device's implementation.
        CardEvents::Register(cardEvents);
        SeatEvents::Register(seatEvents);
        SeatView::Register(seatView);
        SeatSounds::Register(seatSounds);
        MatchView::Register(matchView);
        MatchSounds::Register(matchSounds);
        MatchNet::Register(matchNet);
        MatchLedger::Register(matchLedger);
        RoomView::Register(roomView);
        RoomSounds::Register(roomSounds);
        ProfileView::Register(profileView);
        ProfileSounds::Register(profileSounds);
        CloudService::m_loaded = loaded;
        CloudService::m_avatar = avatar;
        CloudService::m_nickname = nickname;
        CloudService::m_peakHand = peakHand;
        CloudService::m_country = country;
        CloudService::m_experience = experience;
        CloudService::m_coin = coin;
        CloudService::m_won = won;
        CloudService::m_lost = lost;
        CloudService::m_peakCoin = peakCoin;
        CloudService::m_gameSpeed = gameSpeed;
        CloudService::m_sound = sound;
        CloudService::m_audio = audioOn;
        CloudService::m_vibrate = vibrate;
        CloudService::m_gameInvite = gameInvite;
        NetManager::m_roomCode = roomCode;
        NetManager::m_endMessage = endMessage;
        NetManager::m_isConnected = isConnected;
        NetManager::m_ready = ready;
    }
    // The state of a device that has not started yet.
    static DeviceStatics Fresh() { return DeviceStatics{}; }
};

}  // namespace fs::test
