// Connection, lobby, rooms and seating of NetManager.
#include "online/NetManager.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "online/OnlineHooks.h"
#include "online/PlayerMultiplayer.h"
#include "online/RoomRules.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "profile/CloudService.h"
#include "seats/AvatarNick.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"

namespace fs {

NetManager* NetManager::m_instance = nullptr;
std::string NetManager::m_roomCode = "MULTIPLAYER";
bool NetManager::m_isConnected = false;
bool NetManager::m_ready = false;
std::string NetManager::m_endMessage;
bool NetManager::m_serverRunRooms = true;

namespace {
CardManager& Cards() {
    return *CardManager::m_instance;
}
RoomView* UI() {
    return RoomView::Current();
}
std::string PropText(const NetProperties& props, const std::string& key) {
    auto it = props.find(key);
    if (it == props.end())
        return {};
    if (const auto* s = std::get_if<std::string>(&it->second))
        return *s;
    return {};
}
// What the log says of a picture carried as text: its length, never the picture itself.
std::string PictureStandIn(const std::string& picture) {
    if (picture.empty())
        return {};
    return "<picture of " + std::to_string(picture.size()) + " characters>";
}
}  // namespace

void NetManager::Awake() {
    m_instance = this;
    MatchNet::Register(this);
    if (m_service)
        m_service->SetListener(this);
}

void NetManager::OnDestroy() {
    if (m_service)
        m_service->SetListener(nullptr);
    if (m_instance == this)
        m_instance = nullptr;
    MatchNet::Unregister(this);
}

void NetManager::Start() {
    if (!m_service)
        return;
    // Every scene start ends an earlier connection and room and connects again.
    m_isConnected = false;
    m_service->Disconnect();
    m_connecting = true;
    m_service->Connect(m_settings);
}

void NetManager::ConnectAgain() {
    if (!m_service || m_isConnected || m_connecting)
        return;
    m_lastFailure.clear();
    m_connecting = true;
    m_service->Connect(m_settings);
}

void NetManager::Update(float) {
    if (m_service)
        m_service->Poll();
}

bool NetManager::IsMaster() const {
    return m_service && m_service->CurrentRoom() && m_service->IsMasterClient();
}

bool NetManager::InRoom() const {
    return m_service && m_service->CurrentRoom();
}

std::string NetManager::RoomName() const {
    const NetRoom* room = m_service ? m_service->CurrentRoom() : nullptr;
    return room ? room->name : std::string();
}

// --- connection ---

void NetManager::OnConnectedToMaster() {
    Log::Error("OnConnectedToMaster");
    if ((m_reconnecting || m_rejoining) && m_credential && !InRoom()) {
        // Straight back into the seat; the lobby can wait until the match is over.
        m_rejoining = true;
        m_connecting = false;
        m_rejoinAskedAt = scene().time().realtime;
        m_service->RejoinRoom(m_credential->room, m_credential->seatKey, !m_firstHandPlaced);
        return;
    }
    m_service->JoinLobby(m_defaultLobby);
}

void NetManager::OnJoinedLobby() {
    Log::Error("OnJoinedLobby");
    m_isConnected = true;
    m_connecting = false;
    if (UI())
        UI()->SetBackToMatch(SavedSeat().has_value());
}

void NetManager::OnLeftLobby() {
    Log::Error("OnLeftLobby");
    m_isConnected = false;
}

void NetManager::OnDisconnected(DisconnectCause cause, const std::string& detail) {
    m_isConnected = false;
    if (cause == DisconnectCause::ClientRequest)
        return;
    m_connecting = false;
    Log::Error("NetManager disconnected ", detail);
    const std::string message = DisconnectText(cause, detail);
    if (m_credential && !m_finished && !m_endedEarly &&
        (cause == DisconnectCause::ConnectionLost || cause == DisconnectCause::ConnectFailed)) {
        // A server-run match holds the seat for a while: take it back.
        StartReconnect(message);
        return;
    }
    if (!m_roomName.empty() || m_ready) {
        // A room or a search was under way: it is lost; nothing more can be played.
        EndEarly(message, false);
    } else {
        m_lastFailure = message;  // offline: the room screens show it when asked
    }
}

// --- lobby and rooms ---

void NetManager::SetPlayerProperties() {
    if (!m_service)
        return;
    m_service->SetPlayerName(m_service->UserId());
    std::string avatar =
        AvatarNick::m_instance ? AvatarNick::m_instance->GetPlayerAvatarString() : std::string();
    m_service->SetPlayerProperties(
        {{"NICK", NetValue(CloudService::m_nickname)}, {"AVATAR", NetValue(std::move(avatar))}});
    Log::Error("seted nick ", CloudService::m_nickname, " ",
               PropText(m_service->LocalPlayer().props, "NICK"));
}

void NetManager::StartMultiplayer() {
    m_lastFailure.clear();
    if (CloudService::m_coin < kRandomMatchFee) {
        Fail(NotEnoughCoinsText(kRandomMatchFee));
        return;
    }
    m_ready = true;
    m_roomCode = "MULTIPLAYER";
    m_searchRetries = 0;
    m_randomSearch = true;
    if (m_service)
        m_service->GetRoomList(m_defaultLobby, ROOM_CODE + " = 'ONLINE'");
}

void NetManager::GetCustomRooms(const std::string& search, int offset) {
    m_lastFailure.clear();
    m_ready = true;
    m_roomCode = "CUSTOM";
    if (m_service)
        m_service->GetRoomList(m_defaultLobby, ROOM_CODE + " = 'ONLINE'", search, offset);
}

void NetManager::CancelRequest() {
    m_ready = false;
}

void NetManager::JoinListedRoom(const std::string& roomName, const std::string& password,
                                std::optional<int> fee) {
    m_lastFailure.clear();
    m_randomSearch = false;
    m_roomCode = "CUSTOM";
    m_listedJoin = roomName;
    m_listedPassword = password;
    m_listedFee = fee;
    m_ready = true;
    if (m_service)
        m_service->GetRoomList(m_defaultLobby, ROOM_CODE + " = 'ONLINE'", roomName);
}

void NetManager::OnRoomListUpdate(const std::vector<RoomListEntry>& rooms) {
    Log::Error("OnRoomListUpdate ", rooms.size());
    if (!m_ready || InRoom())
        return;
    if (!m_listedJoin.empty()) {
        const std::string name = std::exchange(m_listedJoin, std::string());
        const NamedRoom named = RoomByShownName(rooms, name);
        if (!named.room) {
            Fail(named.message);
            return;
        }
        std::optional<int> fee =
            m_listedFee ? m_listedFee : ParseFee(PropText(named.room->props, "FEE"));
        if (!fee) {
            Fail("The room has no valid fee.");
            return;
        }
        Join(named.room->name, m_listedPassword, *fee);
        return;
    }
    if (m_roomCode == "MULTIPLAYER") {
        for (const RoomListEntry& room : rooms) {
            if (JoinableByRandomMatch(room)) {
                Join(room.name, "", kRandomMatchFee);
                return;
            }
        }
        CreateMultiplayerRoom();
    } else if (m_roomCode == "CUSTOM") {
        if (UI())
            UI()->SetCustomRooms(rooms);
    }
}

void NetManager::OnRoomListRefused(const std::string& reason) {
    Fail("The room list was refused: " + reason);
}

void NetManager::CreateMultiplayerRoom() {
    Log::Error("CreateMultiplayerRoom");
    CreateCustomRoom(RandomRoomName(Random::Default()), "", std::to_string(kRandomMatchFee),
                     "MULTIPLAYER");
}

void NetManager::CreateCustomRoom(const std::string& roomName, const std::string& roomPassword,
                                  const std::string& entranceFee, const std::string& roomCode) {
    m_lastFailure.clear();
    if (roomCode != "MULTIPLAYER")
        m_randomSearch = false;
    std::optional<int> fee = ParseFee(entranceFee);
    if (!fee) {
        Fail("The entrance fee must be a whole number of coins.");
        return;
    }
    if (CloudService::m_coin < *fee) {
        Fail(NotEnoughCoinsText(*fee));
        return;
    }
    if (!m_service)
        return;
    m_ready = true;
    m_checkedFee = *fee;
    SetPlayerProperties();
    Log::Error("CreateCustomRoom");
    m_roomCode = roomCode;
    RoomOptions options;
    options.serverRun = m_serverRunRooms && m_service->OffersServerRun();
    // The master deals every hand and keeps them; each person gets only their own later. In a
    // server-run room the server is the master. The room's match starts afresh (a room left
    // before may have dealt one).
    GameManager::m_instance->ResetMatch();
    if (!options.serverRun)
        Cards().DistributeCards();
    options.visible = true;
    options.open = true;
    options.maxPlayers = 4;
    options.props = {{ROOM_CODE, NetValue(std::string("ONLINE"))},
                     {"FEE", NetValue(std::to_string(*fee))}};
    options.lobbyProps = {ROOM_CODE, "FEE"};
    if (options.serverRun && roomCode != "MULTIPLAYER")
        options.props["KIND"] = NetValue(std::string("CUSTOM"));  // the host fills it with bots
    options.password = roomPassword;
    m_service->CreateRoom(roomName, options, m_defaultLobby);
}

void NetManager::JoinCustomRoom(const std::string& roomName, const std::string& password, int fee) {
    m_randomSearch = false;
    Join(roomName, password, fee);
}

void NetManager::Join(const std::string& roomName, const std::string& password, int fee) {
    m_lastFailure.clear();
    if (CloudService::m_coin < fee) {
        Fail(NotEnoughCoinsText(fee));
        return;
    }
    if (!m_service)
        return;
    m_ready = true;
    m_checkedFee = fee;
    SetPlayerProperties();
    m_service->JoinRoom(roomName, password);
}

void NetManager::OnCreateRoomFailed(JoinFailure reason, const std::string&) {
    Fail(JoinFailureText(reason));
}

void NetManager::OnJoinRoomFailed(JoinFailure reason, const std::string&) {
    if (std::exchange(m_rejoining, false)) {
        // The seat key opens nothing any more: the grace is over (a bot keeps the seat) or
        // the match ended.
        ForgetSeatCredential();
        const std::string gone = "Your seat is no longer held; the match goes on without you.";
        Log::Error("NetManager seat not taken back: ", JoinFailureText(reason));
        if (std::exchange(m_reconnecting, false)) {
            EndEarly(gone, false);
        } else {
            Fail(gone);
        }
        return;
    }
    // A random match whose chosen room filled up meanwhile looks again.
    if (m_ready && m_randomSearch &&
        (reason == JoinFailure::Full || reason == JoinFailure::Closed ||
         reason == JoinFailure::NotFound) &&
        m_searchRetries < 3) {
        ++m_searchRetries;
        m_service->GetRoomList(m_defaultLobby, ROOM_CODE + " = 'ONLINE'");
        return;
    }
    Fail(JoinFailureText(reason));
}

void NetManager::Fail(const std::string& message) {
    Log::Error("NetManager failure ", message);
    m_lastFailure = message;
    m_ready = false;
    if (UI())
        UI()->RoomFailed(message);
}

void NetManager::ChargeFee(int fee) {
    GameManager::m_instance->m_entenceFee = fee;
    if (CloudService::m_instance)
        CloudService::m_instance->SetCoin(CloudService::m_coin - fee);
    if (MatchView* view = MatchView::Current())
        view->NewNotification(-fee);
    m_feePaid = true;
}

void NetManager::OnJoinedRoom() {
    if (m_rejoining) {
        OnRejoinedRoom();
        return;
    }
    if (!m_ready) {
        m_service->LeaveRoom(true);
        return;
    }
    const NetRoom& room = *m_service->CurrentRoom();
    Log::Error("OnJoinedRoom");
    GameManager& gm = *GameManager::m_instance;
    CardManager& cm = Cards();
    gm.m_gameMode = GameMode::Online;
    Log::Error("RoomProperties ", room.name);

    // The fee actually charged is the room's own; refuse the room when it exceeds the coins or
    // differs from the fee the player was shown.
    std::optional<int> fee = ParseFee(PropText(room.props, "FEE"));
    std::string refused;
    if (!fee) {
        refused = "The room has no valid fee.";
    } else if (!m_service->IsMasterClient() && *fee != m_checkedFee) {
        refused = FeeDiffersText(*fee, m_checkedFee);
    } else if (CloudService::m_coin < *fee) {
        refused = NotEnoughCoinsText(*fee);
    }
    if (!refused.empty()) {
        m_service->LeaveRoom(false);
        gm.m_gameMode = GameMode::Menu;
        Fail(refused);
        return;
    }

    m_roomName = room.name;
    m_masterActor = room.master;
    for (Seat at : kPlayOrder) {
        Player* seat = cm.SeatAt(at);
        if (!seat->GetComponent<PlayerMultiplayer>())
            seat->object().AddComponent<PlayerMultiplayer>();
    }
    const NetPlayer& me = m_service->LocalPlayer();
    // A seat is known by the user id the service assigned, which no member can choose.
    cm.m_player->m_playerMultiplayer->SetPlayerInfo(me.userId, PropText(me.props, "NICK"),
                                                    PropText(me.props, "AVATAR"));
    Log::Error("OnJoinedRoom ", PropText(me.props, "NICK"));
    ChargeFee(*fee);
    if (UI()) {
        UI()->SetMultiplayerRoomName(room.name);
        UI()->OpenWaitingPlayers();
    }

    // Arrival numbers: the people of the room in the order they entered.
    const std::vector<const NetPlayer*> people = People();
    m_arrivalOf.clear();
    for (size_t k = 0; k < people.size(); ++k)
        m_arrivalOf[people[k]->actor] = static_cast<int>(k) + 1;
    m_arrivals = static_cast<int>(people.size());
    m_myArrival = m_arrivals;
    if (room.serverRun()) {
        KeepSeatCredential();
        Log::Error("NetManager server-run room, arrival ", m_myArrival);
    }
    if (!m_service->IsMasterClient()) {
        if (m_arrivals == 1 && !room.serverRun())
            Log::Error("ERRROR VARD ILK GIREN");
        for (int k = 0; k < m_arrivals - 1 && k < 4; ++k) {
            if (Player* seat = SeatOfArrival(k + 1))
                SeatPerson(seat, *people[static_cast<size_t>(k)]);
        }
        // The host of a server-run custom room asks the server for bots.
        if (room.serverRun() && m_roomCode == "CUSTOM" && UI() &&
            PropText(room.props, "HOST") == me.userId)
            UI()->SetFill(true);
        if (m_pendingHand && !m_firstHandPlaced) {
            GameManager::m_instance->ResetMatch();
            m_firstHandPlaced = cm.DistributeOwnHand(*m_pendingHand);
            m_pendingHand.reset();
        }
        return;
    }
    m_myArrival = 1;
    m_arrivals = 1;
    m_firstHandPlaced = true;
    if (m_roomCode == "MULTIPLAYER") {
        StartCoroutine(IStartTimer());
    } else if (m_roomCode == "CUSTOM" && UI()) {
        UI()->SetFill(true);
    }
}

void NetManager::OnLeftRoom() {
    // Out of the room: nothing of it applies any more (the table is rebuilt by the next reload).
    m_roomName.clear();
    m_matchStarted = false;
    m_myArrival = 0;
    m_arrivals = 0;
}

Player* NetManager::SeatOfArrival(int arrival) const {
    if (m_myArrival <= 0)
        return nullptr;
    return Cards().SeatAt(RelativeSeat(arrival, m_myArrival));
}

void NetManager::SeatPerson(Player* seat, const NetPlayer& person) {
    if (!seat->m_playerMultiplayer)
        seat->object().AddComponent<PlayerMultiplayer>();
    seat->m_playerMultiplayer->SetPlayerInfo(person.userId, PropText(person.props, "NICK"),
                                             PropText(person.props, "AVATAR"));
}

void NetManager::OnPlayerEnteredRoom(const NetPlayer& player) {
    if (!m_ready || m_roomName.empty())
        return;
    Log::Error("OnPlayerEnteredRoom id: ", player.name, " nick: ", PropText(player.props, "NICK"),
               " avatr:", PictureStandIn(PropText(player.props, "AVATAR")));
    // People sit by their order in the room (departures before the start close the gaps).
    if (ServerRunRoom()) {
        if (m_arrivalOf.count(player.actor))
            return;  // a seat taken back after a lost connection
        int next = 0;
        for (const auto& [actor, arrival] : m_arrivalOf)
            next = std::max(next, arrival);
        m_arrivalOf[player.actor] = next + 1;
    }
    m_arrivals = ArrivalOf(player.actor);
    if (m_arrivals > 4 || m_arrivals < 1 || m_matchStarted) {
        // The room is closed once the match starts; nobody can take a seat mid-match.
        Log::Error("NetManager arrival refused ", player.name);
        return;
    }
    Player* seat = SeatOfArrival(m_arrivals);
    if (!seat || seat == Cards().m_player)
        return;
    SeatPerson(seat, player);
    if (!IsMaster())
        return;
    // That person's hand goes to that person alone.
    SendHand(player.actor, seat->CardsInPlayOrder());
    if (m_arrivals == 4) {
        StartMatch();
    }
}

void NetManager::StartMatch() {
    if (m_matchStarted)
        return;
    m_matchStarted = true;
    if (UI())
        UI()->SetFill(false);
    m_service->SetRoomVisible(false);
    m_service->SetRoomOpen(false);
    SendStartRoom();
}

std::vector<Player*> NetManager::SeatBots(bool shownAsPerson) {
    CardManager& cm = Cards();
    std::vector<Player*> bots;
    for (Seat at : std::span(kPlayOrder).subspan(1)) {
        Player* seat = cm.SeatAt(at);
        if (seat->m_playerMultiplayer && !seat->m_playerMultiplayer->m_userID.empty())
            continue;
        PlayerAI* ai = seat->GetComponent<PlayerAI>();
        if (!ai)
            ai = seat->object().AddComponent<PlayerAI>();
        if (shownAsPerson) {
            ai->SetAvatar();
        } else {
            ai->SetBotAvatar();
        }
        bots.push_back(seat);
    }
    return bots;
}

void NetManager::AnnounceBots(const std::vector<Player*>& bots) {
    for (Player* seat : bots) {
        SendBotInfos(seat->m_playerMultiplayer->GetBotUserID(), seat->m_playerNickname,
                     AvatarNick::m_instance
                         ? AvatarNick::m_instance->GetPlayerAvatarString(seat->m_playerAvatar)
                         : std::string());
    }
}

Routine NetManager::IStartTimer() {
    Log::Error("IStartTimer 30 sec");
    for (int i = 0; i < kStartTimerSeconds; ++i) {
        co_await WaitForSecondsRealtime(1);
        if (m_matchStarted)
            co_return;  // the room filled up and the match began
    }
    if (m_matchStarted || !IsMaster())
        co_return;
    m_matchStarted = true;  // no arrival is seated from now on
    m_service->SetRoomVisible(false);
    m_service->SetRoomOpen(false);
    std::vector<Player*> bots = SeatBots(true);
    co_await WaitForSeconds(0.1);
    AnnounceBots(bots);
    SendStartRoom();
}

void NetManager::FillBotsButtoninCustomMode() {
    if (GameManager::m_instance->m_gameMode != GameMode::Online || m_roomCode != "CUSTOM" ||
        m_matchStarted)
        return;
    if (ServerRunRoom()) {
        // The server seats the bots and starts the match when its host asks.
        Send("RPCFillBots", {}, RpcTarget::Others);
        return;
    }
    if (!IsMaster())
        return;
    m_service->SetRoomVisible(false);
    m_service->SetRoomOpen(false);
    std::vector<Player*> bots = SeatBots(false);
    AnnounceBots(bots);
    StartMatch();
}

void NetManager::OnPlayerLeftRoom(const NetPlayer& player, bool inactive) {
    if (!m_ready || m_roomName.empty())
        return;
    Log::Error("OnPlayerLeftRoom ", player.name, " ", IsMaster() ? "True" : "False");
    if (m_finished)
        return;
    if (ServerRunRoom()) {
        // The server keeps every seat (a bot plays one whose person is gone) and the seats
        // never move.
        Log::Error(inactive ? "NetManager seat held for " : "NetManager seat given up by ",
                   player.name);
        return;
    }
    if (player.actor == m_masterActor) {
        // The dealer is gone and with it every hand but this device's own.
        EndEarly("The host left the room; the match cannot go on. Your fee was refunded.", true);
        return;
    }
    if (!m_matchStarted) {
        // Nothing was dealt yet: the seat is free again and the room stays open.
        ReseatBeforeStart();
        return;
    }
    if (!IsMaster())
        return;
    CardManager& cm = Cards();
    Player* seat = nullptr;
    for (Seat at : std::span(kTrickTieOrder).subspan(1)) {
        Player* p = cm.SeatAt(at);
        if (p->m_playerMultiplayer && p->m_playerMultiplayer->m_userID == player.userId) {
            seat = p;
            break;
        }
    }
    if (!seat)
        return;
    // The master plays the seat from now on; name and avatar stay the person's.
    PlayerAI* ai = seat->GetComponent<PlayerAI>();
    if (!ai)
        ai = seat->object().AddComponent<PlayerAI>();
    ai->m_realPlayer = false;
    const bool dealt = !seat->m_cardList.empty() && seat->m_cardPosition->childCount() ==
                                                        static_cast<int>(seat->m_cardList.size());
    if (m_matchStarted && dealt && !seat->m_ready) {
        // Its deal animation is over, so no one else will arrange and ready it.
        seat->AutoSortCards();
        seat->Ready();
    }
    GameManager& gm = *GameManager::m_instance;
    if (gm.GetOrderUserID() == player.userId && m_activatedUserID == player.userId) {
        // It was his turn and he had it: the bot plays at once.
        gm.PlayCard(seat);
    }
}

int NetManager::ArrivalOf(int actor) const {
    if (ServerRunRoom()) {
        auto it = m_arrivalOf.find(actor);
        return it == m_arrivalOf.end() ? 0 : it->second;
    }
    const std::vector<const NetPlayer*> people = People();
    for (size_t k = 0; k < people.size(); ++k) {
        if (people[k]->actor == actor)
            return static_cast<int>(k) + 1;
    }
    return 0;
}

std::vector<const NetPlayer*> NetManager::People() const {
    std::vector<const NetPlayer*> people;
    const NetRoom* room = m_service ? m_service->CurrentRoom() : nullptr;
    if (!room)
        return people;
    for (const NetPlayer& p : room->players) {
        if (room->serverRun() && p.actor == room->master)
            continue;
        people.push_back(&p);
    }
    return people;
}

void NetManager::ReseatBeforeStart() {
    const NetRoom* room = m_service->CurrentRoom();
    if (!room)
        return;
    CardManager& cm = Cards();
    std::map<std::string, Player*> before;
    for (Seat at : std::span(kPlayOrder).subspan(1)) {
        Player* seat = cm.SeatAt(at);
        if (seat->m_playerMultiplayer && !seat->m_playerMultiplayer->m_userID.empty()) {
            before[seat->m_playerMultiplayer->m_userID] = seat;
            seat->m_playerMultiplayer->SetPlayerInfo("", "", "");
        }
    }
    const int was = m_myArrival;
    m_myArrival = ArrivalOf(m_service->LocalPlayer().actor);
    m_arrivals = static_cast<int>(People().size());
    for (const NetPlayer& person : room->players) {
        if (person.isLocal)
            continue;
        Player* seat = SeatOfArrival(ArrivalOf(person.actor));
        if (!seat || seat == cm.m_player)
            continue;
        SeatPerson(seat, person);
        // The master deals by seat: one who moved gets the hand of the seat now held.
        auto old = before.find(person.userId);
        if (IsMaster() && (old == before.end() || old->second != seat))
            SendHand(person.actor, seat->CardsInPlayOrder());
    }
    if (!IsMaster() && m_myArrival != was) {
        // This seat's hand is now another's: the master sends the new seat's, dealt afresh.
        m_firstHandPlaced = false;
        m_pendingHand.reset();
        GameManager::m_instance->ResetMatch();
    }
    Log::Error("NetManager reseated ", m_myArrival, " of ", m_arrivals);
}

void NetManager::LeaveBeforeExit() {
    if (!InRoom() || m_finished)
        return;
    if (!m_matchStarted && m_feePaid && !m_refunded && GameManager::m_instance) {
        // No hand was dealt to this player: the fee comes back, once.
        const int fee = GameManager::m_instance->m_entenceFee;
        m_refunded = true;
        if (CloudService::m_instance)
            CloudService::m_instance->SetCoin(CloudService::m_coin + fee);
        if (MatchView* view = MatchView::Current())
            view->NewNotification(fee);
        Log::Error("NetManager left before the start; fee refunded ", fee);
    }
    m_ready = false;
    ForgetSeatCredential();  // leaving gives the seat up
    m_service->LeaveRoom(false);
}

void NetManager::OnMasterClientSwitched(const NetPlayer& newMaster) {
    Log::Error("master degisti ", newMaster.name, " #", newMaster.actor);
    if (newMaster.isLocal)
        Log::Error("yeni master benim");
}

void NetManager::EndEarly(const std::string& message, bool refund) {
    if (m_endedEarly)
        return;
    m_endedEarly = true;
    Log::Error("NetManager match ended ", message);
    if (refund && m_feePaid && !m_refunded && GameManager::m_instance) {
        const int fee = GameManager::m_instance->m_entenceFee;
        m_refunded = true;
        if (CloudService::m_instance)
            CloudService::m_instance->SetCoin(CloudService::m_coin + fee);
        if (MatchView* view = MatchView::Current())
            view->NewNotification(fee);
    }
    m_lastFailure = message;
    m_endMessage = message;
    m_ready = false;
    ForgetSeatCredential();
    if (UI())
        UI()->OnlineEnded(message);
    if (m_service && m_service->CurrentRoom())
        m_service->LeaveRoom(false);
    scene().RequestReload();
}

}  // namespace fs
