// The remote calls of NetManager: senders, the receivers with their room-name guard and sender
// check, and the dealing of each next hand.
#include <algorithm>
#include <array>
#include <span>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "online/NetManager.h"
#include "online/OnlineHooks.h"
#include "online/PlayerMultiplayer.h"
#include "online/SeatedMatch.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "profile/CloudService.h"
#include "protocol/Limits.h"
#include "rules/CardCode.h"
#include "rules/MatchTimes.h"
#include "rules/RoomCalls.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"
#include "seats/PlayerController.h"

namespace fs {

namespace {
CardManager& Cards() {
    return *CardManager::m_instance;
}
GameManager& Game() {
    return *GameManager::m_instance;
}
RoomView* UI() {
    return RoomView::Current();
}

// The argument list of a call, read with its types checked.
struct Args {
    const std::vector<NetValue>& values;
    bool ok = true;
    const std::string& Text(size_t i) {
        static const std::string empty;
        const auto* s = i < values.size() ? std::get_if<std::string>(&values[i]) : nullptr;
        if (!s)
            ok = false;
        return s ? *s : empty;
    }
    std::vector<std::string> Texts(size_t i) {
        const auto* a =
            i < values.size() ? std::get_if<std::vector<std::string>>(&values[i]) : nullptr;
        if (!a)
            ok = false;
        return a ? *a : std::vector<std::string>{};
    }
    int Number(size_t i) {
        const auto* n = i < values.size() ? std::get_if<std::int64_t>(&values[i]) : nullptr;
        if (!n || *n < 0 || *n > 1000)
            ok = false;
        return n ? static_cast<int>(*n) : 0;
    }
};
}  // namespace

void NetManager::Send(const std::string& method, std::vector<NetValue> args, RpcTarget target,
                      int actor) {
    if (!m_service || !m_service->CurrentRoom())
        return;
    args.emplace_back(RoomName());
    ++m_sentCalls;
    for (const NetValue& v : args)
        m_sentBytes += static_cast<long long>(protocol::ValueBytes(v));
    m_sentBytes += static_cast<long long>(method.size());
    m_service->Call(method, args, target, actor);
}

void NetManager::Send(RoomCall call, RpcTarget target, int actor) {
    Send(call.method, std::move(call.args), target, actor);
}

// --- senders ---

void NetManager::SendInvite(const std::string& entranceFee) {
    Log::Error("NetManager SendInvite ", RoomName());
    Send("RPCInviteGame", {NetValue(entranceFee)}, RpcTarget::AllViaServer);
}

void NetManager::SendStartRoom() {
    Log::Error("NetManager SendStartRoom ", RoomName());
    Send(StartRoomCall(), RpcTarget::AllBuffered);
}

void NetManager::SendReady(const std::string& userID) {
    Log::Error("NetManager SendReady ", userID);
    Send(ReadyCall(userID), RpcTarget::AllBuffered);
}

void NetManager::SendPlayCard(const std::string& userID, const CardList& playedCrads) {
    Log::Error("NetManager SendPlayCard ", userID);
    if (playedCrads.empty() && ServerRunRoom()) {
        // A seat taken back in the middle of a hand holds nothing here until the next deal;
        // the server's bot plays its turn.
        Log::Error("NetManager no cards to play; the server's bot plays the turn");
        return;
    }
    Send(SetCall(userID, playedCrads), RpcTarget::AllBuffered);
}

void NetManager::SendBotInfos(const std::string& userID, const std::string& nickname,
                              const std::string& avatar) {
    Log::Error("NetManager SendBotInfos ", userID);
    Send("RPCBotInfos", {NetValue(userID), NetValue(nickname), NetValue(avatar)},
         RpcTarget::Others);
}

void NetManager::SendNewHand() {
    Log::Error("NetManager SendNewHand ");
    CardManager& cm = Cards();
    std::array<std::string, kSeatCount> ids;
    for (Seat at : kPlayOrder) {
        Player* p = cm.SeatAt(at);
        if (p->m_playerMultiplayer)
            ids[Index(at)] = p->m_playerMultiplayer->m_userID;
    }
    Send(NewHandCall(ids), RpcTarget::Others);
}

bool NetManager::TakeEmoji(const std::string& userID) {
    auto it = m_emojiRate.try_emplace(userID, kEmojiPerSecond, kEmojiBurst).first;
    return it->second.Take(scene().time().realtime);
}

void NetManager::SendEmoji(const std::string& userID, int emojiID) {
    // Above a pace no person reaches the emoji is dropped here; the receivers drop it too.
    if (!TakeEmoji(userID + "\n"))
        return;
    Send("RPCEmoji", {NetValue(userID), NetValue(static_cast<std::int64_t>(emojiID))},
         RpcTarget::AllViaServer);
}

void NetManager::SendHand(int actor, const CardList& hand) {
    Send(HandCall(hand), RpcTarget::Actor, actor);
}

// --- receiving ---

bool NetManager::SenderIsMaster(int sender) const {
    const NetRoom* room = m_service ? m_service->CurrentRoom() : nullptr;
    return room && sender == room->master;
}

bool NetManager::SenderMayActFor(int sender, const std::string& userID) const {
    const NetRoom* room = m_service ? m_service->CurrentRoom() : nullptr;
    if (!room)
        return false;
    if (sender == room->master)
        return true;
    // The user id the service stamped on the sender, never the name it gave itself.
    for (const NetPlayer& p : room->players) {
        if (p.actor == sender)
            return !userID.empty() && p.userId == userID;
    }
    return false;
}

void NetManager::OnRemoteCall(const RemoteCall& call) {
    Args a{call.args};
    if (call.method == "RPCInviteGame") {
        const std::string& fee = a.Text(0);
        const std::string& room = a.Text(1);
        if (a.ok)
            RPCInviteGame(fee, room);
        return;
    }
    // Room-name guard: the last argument names the sender's room.
    if (call.args.empty())
        return;
    const auto* room = std::get_if<std::string>(&call.args.back());
    if (!room || m_roomName.empty() || *room != m_roomName || *room != RoomName())
        return;
    const std::string& m = call.method;
    const int from = call.sender;
    if (m_sittingOut && (m == "RPCReady" || m == "RPCActivatePlay" || m == "RPCPlayCard" ||
                         m == "RPCCalculate" || m == "RPCScoreboard")) {
        // Back in the middle of a hand this device was not dealt here: the table waits for the
        // next hand; the record still takes every set.
        if (m == "RPCActivatePlay" && SenderIsMaster(from) && a.Text(0) == OwnSeatId())
            PlaySeatedTurn();
        if (m == "RPCPlayCard" && SenderMayActFor(from, a.Text(0))) {
            std::vector<std::string> cards = a.Texts(1);
            if (a.ok) {
                const int seat = m_deals.SeatOf(a.Text(0));
                m_deals.Played(seat, cards);
                if (m_seatedMatch) {
                    if (Result<> followed = FollowSet(*m_seatedMatch, seat, cards); !followed) {
                        Log::Error("NetManager the match cannot be followed: ", followed.error());
                        m_seatedMatch.reset();
                    }
                }
            }
        }
        return;
    }
    if (m == "RPCReady") {
        std::string id = a.Text(0);
        // The server's ready of this device's own seat names the order it fixed.
        std::vector<std::string> order =
            call.args.size() == 3 ? a.Texts(1) : std::vector<std::string>{};
        if (a.ok && SenderMayActFor(from, id))
            RPCReady(id, from, order);
    } else if (m == "RPCActivatePlay") {
        std::string id = a.Text(0);
        if (a.ok && SenderIsMaster(from))
            RPCActivatePlay(id);
    } else if (m == "RPCPlayCard") {
        std::string id = a.Text(0);
        std::vector<std::string> cards = a.Texts(1);
        if (a.ok && SenderMayActFor(from, id))
            RPCPlayCard(id, cards, from);
    } else if (m == "RPCEmoji") {
        std::string id = a.Text(0);
        int emoji = a.Number(1);
        if (a.ok && SenderMayActFor(from, id))
            RPCEmoji(id, emoji, from);
    } else if (!SenderIsMaster(from)) {
        // Every other call is a decision of the master's.
        return;
    } else if (ServerRunRoom() && ServerRunCall(m, call.args)) {
        return;
    } else if (m == "RPCStartRoom") {
        RPCStartRoom();
    } else if (m == "RPCBotInfos") {
        std::string id = a.Text(0), nick = a.Text(1), avatar = a.Text(2);
        if (a.ok)
            RPCBotInfos(id, nick, avatar);
    } else if (m == "RPCCalculate") {
        RPCCalculate();
    } else if (m == "RPCScoreboard") {
        RPCScoreboard();
    } else if (m == "RPCNewHand") {
        std::string i0 = a.Text(0), i1 = a.Text(1), i2 = a.Text(2), i3 = a.Text(3);
        if (a.ok)
            SetNewHand(i0, i1, i2, i3);
    } else if (m == "RPCFinishGame") {
        RPCFinishGame();
    } else if (m == "RPCSetHand") {
        std::vector<std::string> cards = a.Texts(0);
        if (a.ok)
            RPCSetHand(cards);
    }
}

Player* NetManager::FindSeat(const std::string& userID) const {
    if (userID.empty() || !CardManager::m_instance)
        return nullptr;
    CardManager& cm = Cards();
    for (Seat at : kRankingTieOrder) {
        Player* p = cm.SeatAt(at);
        if (p->m_playerMultiplayer && p->m_playerMultiplayer->m_userID == userID)
            return p;
    }
    return nullptr;
}

void NetManager::RPCInviteGame(const std::string& entranceFee, const std::string& roomName) {
    Log::Error("NetManager RPCInviteGame ", roomName);
    if (Game().m_gameMode == GameMode::Menu && CloudService::m_gameInvite && UI())
        UI()->NewInvite(entranceFee, roomName);
}

void NetManager::RPCStartRoom() {
    Log::Error("NetManager RPCStartRoom ", RoomName());
    if (ServerRunRoom() && UI() && !m_reconnecting)
        UI()->SetTableNotice("");
    m_matchStarted = true;
    m_readyThisHand.clear();
    if (!IsMaster() && !m_firstHandPlaced) {
        Log::Error("NetManager RPCStartRoom without a hand");
        return;
    }
    Game().StartOnlineGame();
}

namespace {

// Whether this device plays the seat itself (its person or its bot).
bool PlayedHere(const Player& seat) {
    return seat.GetComponent<PlayerAI>() || seat.GetComponent<PlayerController>();
}

}  // namespace

void NetManager::RPCReady(const std::string& userID, int sender,
                          const std::vector<std::string>& order) {
    Player* seat = FindSeat(userID);
    if (!seat) {
        Log::Error("NetManager RPCReady ", userID);
        return;
    }
    // A seat readies once a hand; a repeated call would start the turn loop twice.
    if (!m_readyThisHand.insert(userID).second)
        return;
    if (IsMaster()) {
        // The master's match takes a member's own ready; the master's calls are its own
        // steps coming back.
        if (!SenderIsMaster(sender) && !PlayedHere(*seat)) {
            if (Result<> ready = Game().RoomReady(seat); !ready)
                Log::Error("NetManager RPCReady refused: ", ready.error());
        }
        Log::Error("NetManager RPCReady ", userID);
        return;
    }
    // The master readied this device's own seat before its player did (the seat's ready time
    // ran out there): it is ready here too, and its ready panel closes. A server-run room's
    // server says in which order it fixed the hand: the hand is laid out so, and played so, as
    // on the server; a master device takes the hand as the player left it.
    const bool readiedForMe =
        !IsMaster() && SenderIsMaster(sender) && seat == Cards().m_player && !seat->m_ready;
    if (readiedForMe && ServerRunRoom()) {
        if (TakeServerOrder(*seat, order))
            Log::Error("NetManager the server readied this seat in its order");
        else
            Log::Error("NetManager the server readied this seat; its order cannot be laid out");
    }
    seat->m_playerMultiplayer->SetReady();
    if (readiedForMe) {
        if (MatchView* view = MatchView::Current())
            view->CloseReadyPanel();
    }
    Log::Error("NetManager RPCReady ", userID);
}

bool NetManager::TakeServerOrder(Player& own, const std::vector<std::string>& order) {
    std::optional<std::vector<Card>> decoded = StringToList(order);
    CardList held = own.CardsInPlayOrder();
    if (!decoded || decoded->size() != held.size() || !own.m_cardPosition ||
        own.m_cardPosition->childCount() != static_cast<int>(held.size()))
        return false;
    CardList sorted;
    for (const Card& card : *decoded)
        sorted.push_back(CardManager::FindRealCard(Cards().m_cards, card));
    CardList a = sorted, b = held;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b || std::adjacent_find(a.begin(), a.end()) != a.end())
        return false;
    own.SortedDeck(sorted);
    return true;
}

void NetManager::RPCActivatePlay(const std::string& userID) {
    Player* seat = FindSeat(userID);
    if (!seat) {
        Log::Error("RPCActivatePlay ", userID);
        Log::Error("NetManager RPCActivatePlay ", userID);
        return;
    }
    if (IsMaster()) {
        // The turn was the master's match's own step, shown when it was taken.
        Log::Error("NetManager RPCActivatePlay ", userID);
        return;
    }
    if (ServerRunRoom())
        m_activatedUserID = userID;
    seat->m_playerMultiplayer->SetActivatePlay();
    Log::Error("NetManager RPCActivatePlay ", userID);
}

void NetManager::RPCPlayCard(const std::string& userID, const std::vector<std::string>& cards,
                             int sender) {
    CardManager& cm = Cards();
    Player* seat = nullptr;
    for (Seat at : kTrickTieOrder) {
        Player* p = cm.SeatAt(at);
        if (p->m_playerMultiplayer && p->m_playerMultiplayer->m_userID == userID) {
            seat = p;
            break;
        }
    }
    if (!seat || userID.empty()) {
        Log::Error("RPCPlayCard ", userID);
        Log::Error("NetManager RPCPlayCard ", userID);
        return;
    }
    if (IsMaster() && SenderIsMaster(sender)) {
        // The master's own set coming back: its match played it, and its cards moved, then.
        Log::Error("NetManager RPCPlayCard ", userID);
        return;
    }
    std::optional<std::vector<Card>> decoded = StringToList(cards);
    if (!decoded) {
        Log::Error("NetManager RPCPlayCard refused: a card code does not decode");
        return;
    }
    // The master's word for this device's own seat is the echo of the set played here, or, when
    // the seat's turn time ran out at the master before it played, the set the master's bot
    // played for it: that set is played here too, as on every device, and the seat's own turn
    // closes without a set of its own. In a server-run room the server's word for the own seat
    // is always such a set (this device's own set is played here when it is sent), or one its
    // bot played while this device was away.
    if (seat == cm.m_player && !IsMaster() && SenderIsMaster(sender) && OwnTurnPending()) {
        CardList called;
        for (const Card& card : *decoded)
            called.push_back(CardManager::FindRealCard(cm.m_cards, card));
        if (Result<> played = Game().OnRemotePlayed(seat, called); !played) {
            Log::Error("remote set refused: ", played.error());
            return;
        }
        seat->SetPlayCard(*decoded);
        Game().CloseLocalTurn();
        if (ServerRunRoom()) {
            if (!m_catchingUp)
                m_deals.Played(m_deals.SeatOf(userID), cards);
            if (m_activatedUserID == userID)
                m_activatedUserID.clear();
            Log::Error("NetManager the server played this seat's turn");
        }
        Log::Error("NetManager RPCPlayCard ", userID);
        return;
    }
    // A set of a seat played at another device is checked against the match before anything
    // moves (the turn loop included): the seat must hold the cards as far as this device knows,
    // be the one to play, and play a set of the size due. A refused set changes nothing; on the
    // master the seat keeps its turn until a legal set or its timer. A seat played here has
    // given its set to the match already.
    if (!PlayedHere(*seat)) {
        CardList called;
        for (const Card& card : *decoded)
            called.push_back(CardManager::FindRealCard(cm.m_cards, card));
        if (std::find(called.begin(), called.end(), nullptr) != called.end()) {
            Log::Error("remote set refused: a card that is not of the pack");
            return;
        }
        // Only the master sees every hand, so only the master's word makes a member's set
        // played: the master takes one set per turn it gave and sends it on to every device
        // (itself included), which then plays it. The member's own call moves nothing. In a
        // server-run room the server, which sees every hand, has checked the set before it
        // passed it on.
        if (IsMaster()) {
            // The master's match takes the set (or refuses it) and sends it on.
            if (Result<> played = Game().RoomSet(seat, called); !played)
                Log::Error("remote set refused: ", played.error());
            return;
        }
        if (!SenderIsMaster(sender) && !ServerRunRoom()) {
            if (Result<> legal = Game().CheckRemotePlayed(seat, called); !legal)
                Log::Error("remote set refused: ", legal.error());
            return;
        }
        // The master's word: the set goes into the match once, then its cards move.
        if (Result<> played = Game().OnRemotePlayed(seat, called); !played) {
            Log::Error("remote set refused: ", played.error());
            return;
        }
    }
    if (ServerRunRoom()) {
        if (!m_catchingUp)  // a set caught up after a drop is in the record already
            m_deals.Played(m_deals.SeatOf(userID), cards);
        if (m_activatedUserID == userID)
            m_activatedUserID.clear();
    }
    seat->m_playerMultiplayer->SetPlayCard(*decoded);
    Log::Error("NetManager RPCPlayCard ", userID);
}

bool NetManager::OwnTurnPending() const {
    const std::optional<Seat> at = Game().SeatOf(Cards().m_player);
    const MatchState& match = Game().Model();
    return at && match.Phase() == MatchPhase::Play && match.ToPlay() == *at;
}

void NetManager::RPCBotInfos(const std::string& userID, const std::string& nickname,
                             const std::string& avatar) {
    Log::Error("NetManager RPCBotInfos ", userID);
    m_botInfo[userID] = {nickname, avatar};
    CardManager& cm = Cards();
    for (Seat at : std::span(kPlayOrder).subspan(1)) {
        Player* p = cm.SeatAt(at);
        if (!p->m_playerMultiplayer)
            continue;
        if (p->m_playerMultiplayer->m_userID.empty()) {
            p->m_playerMultiplayer->SetPlayerInfo(userID, nickname, avatar);
            return;
        }
    }
}

void NetManager::RPCCalculate() {
    Game().CalculateSimulate();
}

void NetManager::RPCScoreboard() {
    Cards().ResetDecks();
    if (UI())
        UI()->ScoreboardButton();
}

void NetManager::RPCFinishGame() {
    m_finished = true;
    if (!m_firstHandPlaced)
        TakeUpSeatedMatch();  // sat out the match's last hand: the table ends on its totals
    if (ServerRunRoom() && m_deals.Started())
        ForgetSeatCredential();
    // The model may still be showing the last trick: the match ends on it, and the record is
    // ranked, once it has closed that hand (MatchFinished).
    Game().SetFinishGame();
}

void NetManager::MatchFinished() {
    if (!ServerRunRoom() || !m_deals.Started() || !m_deals.Journal().ranking.empty())
        return;
    // The ranking by the deal's seats (the model's seats are arrivals 1-4 here).
    const MatchState& match = Game().Model();
    std::vector<protocol::JournalRank> ranking;
    for (Seat seat : match.Ranking())
        ranking.push_back({static_cast<int>(Index(seat)), match.Totals()[Index(seat)]});
    m_deals.Ranked(ranking);
    SaveMatchRecord();
    Log::Error("NetManager match over, record ", m_recordFile.empty() ? "not saved" : "saved");
}

void NetManager::RPCEmoji(const std::string& userID, int emojiID, int) {
    if (!TakeEmoji(userID)) {
        Log::Error("NetManager RPCEmoji over its pace ", userID);
        return;
    }
    CardManager& cm = Cards();
    for (Seat at : kTrickTieOrder) {
        Player* p = cm.SeatAt(at);
        if (p->m_playerMultiplayer && p->m_playerMultiplayer->m_userID == userID) {
            p->m_playerMultiplayer->SetEmoji(emojiID);
            return;
        }
    }
    Log::Error("RPCEmoji ", userID);
}

void NetManager::RPCSetHand(const std::vector<std::string>& cards) {
    std::optional<std::vector<Card>> decoded = StringToList(cards);
    if (!decoded || IsMaster()) {
        Log::Error("NetManager RPCSetHand refused");
        return;
    }
    if (ServerRunRoom())
        m_deals.Dealt(cards);
    m_sittingOut = false;  // a new hand: this device plays its seat again
    m_playsSeatedTurns = false;
    if (!m_firstHandPlaced && CardManager::m_instance) {
        // The first hand arrives with the room entry and is shown when the match starts: the
        // room's match starts afresh, or, taken back after a restart, goes on from where the
        // seat sat out.
        if (!TakeUpSeatedMatch())
            Game().ResetMatch();
        m_firstHandPlaced = Cards().DistributeOwnHand(*decoded);
        return;
    }
    m_pendingHand = std::move(decoded);
}

// --- the next hand ---

void NetManager::DistributeCardsAgain() {
    if (!IsMaster())
        return;
    CardManager& cm = Cards();
    // Each person gets only that seat's hand; the bots' hands stay here.
    const NetRoom* room = m_service->CurrentRoom();
    for (Seat at : std::span(kPlayOrder).subspan(1)) {
        Player* seat = cm.SeatAt(at);
        if (!seat->m_playerMultiplayer)
            continue;
        for (const NetPlayer& p : room->players) {
            if (!p.isLocal && p.userId == seat->m_playerMultiplayer->m_userID)
                SendHand(p.actor, seat->CardsInPlayOrder());
        }
    }
    StartCoroutine(ISendNewHand());
}

Routine NetManager::ISendNewHand() {
    co_await WaitForSeconds(1);
    SendNewHand();
    co_await WaitForSeconds(0.5);
    // The master runs the start of the hand from its own copy of this call, once.
    SendStartRoom();
}

void NetManager::SetNewHand(const std::string& id0, const std::string& id1, const std::string& id2,
                            const std::string& id3) {
    if (UI())
        UI()->ScoreboardButton();
    Log::Error("SetNewHand ", id0, " ", id1, " ", id2, " ", id3);
    if (MatchView* view = MatchView::Current())
        view->CloseScoreboardButton();
    if (!FindSeat(id0) || !m_pendingHand) {
        Log::Error("SetNewHand: no hand to deal");
        return;
    }
    Cards().DistributeOwnHand(*m_pendingHand);
    m_pendingHand.reset();
}

}  // namespace fs
