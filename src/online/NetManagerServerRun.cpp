// Server-run rooms on the device: the server's match calls (match id, the commitment to each
// deal and its reveal, the state of a seat taken back, the server's settlement), the check of
// every deal, the match record, and taking the seat back after a lost connection or a restart.
#include <algorithm>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "online/NetManager.h"
#include "online/OnlineHooks.h"
#include "online/PlayerMultiplayer.h"
#include "online/RoomRules.h"
#include "online/SeatedMatch.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "protocol/MatchJournal.h"
#include "seats/Player.h"

namespace fs {

namespace {

RoomView* UI() {
    return RoomView::Current();
}
CardManager& Cards() {
    return *CardManager::m_instance;
}
GameManager& Game() {
    return *GameManager::m_instance;
}

// A reconnection is tried this often, in real seconds, while the server holds the seat.
constexpr double kReconnectPause = 1;
// How long the server holds a dropped seat unless it says otherwise (its --rejoin-seconds).
constexpr double kSeatHeldSeconds = 60;

const std::string* TextAt(const std::vector<NetValue>& a, size_t i) {
    return i < a.size() ? std::get_if<std::string>(&a[i]) : nullptr;
}
const std::vector<std::string>* TextsAt(const std::vector<NetValue>& a, size_t i) {
    return i < a.size() ? std::get_if<std::vector<std::string>>(&a[i]) : nullptr;
}
std::optional<int> WholeAt(const std::vector<NetValue>& a, size_t i, long long lo, long long hi) {
    const auto* n = i < a.size() ? std::get_if<std::int64_t>(&a[i]) : nullptr;
    if (!n || *n < lo || *n > hi)
        return std::nullopt;
    return static_cast<int>(*n);
}

std::string PropText(const NetProperties& props, const std::string& key) {
    auto it = props.find(key);
    const auto* s = it == props.end() ? nullptr : std::get_if<std::string>(&it->second);
    return s ? *s : std::string();
}

// "USERID:CODE,CODE,..." of a rejoin state's set.
std::optional<std::pair<std::string, std::vector<std::string>>> SplitSet(const std::string& s) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    std::vector<std::string> cards;
    size_t at = colon + 1;
    while (at <= s.size()) {
        size_t comma = s.find(',', at);
        if (comma == std::string::npos)
            comma = s.size();
        if (comma == at)
            return std::nullopt;
        cards.push_back(s.substr(at, comma - at));
        at = comma + 1;
    }
    return std::pair{s.substr(0, colon), std::move(cards)};
}

}  // namespace

bool NetManager::ServerRunRoom() const {
    const NetRoom* room = m_service ? m_service->CurrentRoom() : nullptr;
    return room && room->serverRun();
}

// --- the calls ---

bool NetManager::ServerRunCall(const std::string& m, const std::vector<NetValue>& a) {
    // Every one has the room name last; each is refused whole when an argument is mistyped.
    if (m == "RPCMatchInfo") {
        const std::string* id = TextAt(a, 0);
        std::optional<int> settles = WholeAt(a, 1, 0, 1);
        const std::vector<std::string>* seats = TextsAt(a, 2);
        if (id && settles && seats && seats->size() == 4 && a.size() == 4)
            RPCMatchInfo(*id, *settles == 1, *seats);
        else
            Log::Error("NetManager RPCMatchInfo refused");
    } else if (m == "RPCDealCommit") {
        std::optional<int> hand = WholeAt(a, 0, 1, 1000);
        const std::string* commitment = TextAt(a, 1);
        if (hand && commitment && a.size() == 3)
            RPCDealCommit(*hand, *commitment);
        else
            Log::Error("NetManager RPCDealCommit refused");
    } else if (m == "RPCDealReveal") {
        std::optional<int> hand = WholeAt(a, 0, 1, 1000);
        const std::vector<std::string>* order = TextsAt(a, 1);
        const std::string* secret = TextAt(a, 2);
        if (hand && order && secret && a.size() == 4)
            RPCDealReveal(*hand, *order, *secret);
        else
            DealCheckFailed("a reveal of the deal that cannot be read");
    } else if (m == "RPCRejoinState") {
        std::optional<int> hand = WholeAt(a, 0, 1, 1000);
        const auto* cards = TextsAt(a, 1);
        const auto* sets = TextsAt(a, 2);
        const auto* points = TextsAt(a, 3);
        const std::string* turn = TextAt(a, 4);
        const auto* ready = TextsAt(a, 5);
        if (hand && cards && sets && points && turn && ready && a.size() == 7)
            RPCRejoinState(*hand, *cards, *sets, *points, *turn, *ready);
        else
            Log::Error("NetManager RPCRejoinState refused");
    } else if (m == "RPCSettlement") {
        const std::string* id = TextAt(a, 0);
        std::optional<int> place = WholeAt(a, 1, 1, 4);
        std::optional<int> pay = WholeAt(a, 2, -1000000000, 1000000000);
        std::optional<int> experience = WholeAt(a, 3, -1000000000, 1000000000);
        std::optional<int> won = WholeAt(a, 4, 0, 1);
        if (id && place && pay && experience && won && a.size() == 6)
            RPCSettlement(*id, *place, *pay, *experience, *won == 1);
        else
            Log::Error("NetManager RPCSettlement refused");
    } else {
        return false;
    }
    return true;
}

void NetManager::RPCMatchInfo(const std::string& matchId, bool settles,
                              const std::vector<std::string>& seats) {
    if (!ServerRunRoom())
        return;
    Log::Error("NetManager RPCMatchInfo ", matchId, settles ? " settled by the server" : "");
    m_serverSettles = settles;
    const std::string& me = m_service->LocalPlayer().userId;
    const int own = static_cast<int>(std::find(seats.begin(), seats.end(), me) - seats.begin());
    if (own < 4) {
        // Seat s of the deal is arrival s + 1: everyone sits by it (a device started again
        // knows the seats only from here).
        m_myArrival = own + 1;
        for (int s = 0; s < 4; ++s) {
            Player* seat = SeatOfArrival(s + 1);
            if (!seat || seat == Cards().m_player || !seat->m_playerMultiplayer)
                continue;
            const std::string& id = seats[static_cast<size_t>(s)];
            if (seat->m_playerMultiplayer->m_userID == id)
                continue;
            std::string nick, avatar;
            for (const NetPlayer* p : People()) {
                if (p->userId == id) {
                    nick = PropText(p->props, "NICK");
                    avatar = PropText(p->props, "AVATAR");
                }
            }
            if (auto bot = m_botInfo.find(id); bot != m_botInfo.end())
                std::tie(nick, avatar) = bot->second;
            seat->m_playerMultiplayer->SetPlayerInfo(id, nick, avatar);
        }
    }
    if (m_deals.Started() && m_deals.MatchId() == matchId)
        return;  // the same match, heard again when the seat was taken back
    std::array<protocol::JournalSeat, 4> journalSeats;
    for (int s = 0; s < 4; ++s) {
        journalSeats[s].userId = seats[static_cast<size_t>(s)];
        if (Player* seat = FindSeat(journalSeats[s].userId))
            journalSeats[s].nickname = seat->m_playerNickname;
    }
    m_deals.Start(matchId, RoomName(), own < 4 ? own : -1, journalSeats);
    if (m_files && SafeRecordName(matchId)) {
        // Started again in the middle of the match: the record so far goes on.
        if (std::optional<std::string> text = m_files->ReadRecord(matchId)) {
            protocol::ReadJournal saved = protocol::ReadMatchJournal(*text);
            if (saved.journal && m_deals.Resume(*saved.journal))
                Log::Error("NetManager match record resumed, hands ", saved.journal->hands.size());
        }
    }
    if (m_rejoins > 0)
        m_deals.Away();  // started again: it missed what came while it was stopped
    if (m_credential) {
        m_credential->matchId = matchId;
        KeepSeatCredential();
    }
}

void NetManager::RPCDealCommit(int hand, const std::string& commitment) {
    if (!ServerRunRoom())
        return;
    Log::Error("NetManager RPCDealCommit ", hand);
    if (std::optional<std::string> bad = m_deals.Commit(hand, commitment))
        DealCheckFailed(*bad);
}

void NetManager::RPCDealReveal(int hand, const std::vector<std::string>& order,
                               const std::string& secret) {
    if (!ServerRunRoom())
        return;
    if (std::optional<std::string> bad = m_deals.Reveal(hand, order, secret)) {
        DealCheckFailed(*bad);
    } else {
        Log::Error("NetManager deal verified, hand ", hand);
    }
    SaveMatchRecord();  // the record so far, should this device be stopped
}

void NetManager::NoteMissedReveals(int closed) {
    for (int missed : m_deals.Unrevealed(closed)) {
        if (std::find(m_missedReveals.begin(), m_missedReveals.end(), missed) !=
            m_missedReveals.end())
            continue;
        m_missedReveals.push_back(missed);
        const std::string why = "hand " + std::to_string(missed) +
                                ": its reveal came while the connection was lost, so its deal "
                                "cannot be checked";
        Log::Error("deal not checked: ", why);
        if (UI())
            UI()->SetTableNotice("The deal of " + why.substr(0, why.find(':')) +
                                 " could not be checked: the connection was lost.");
    }
}

void NetManager::DealCheckFailed(const std::string& why) {
    Log::Error("deal check failed: ", why);
    if (UI())
        UI()->SetTableNotice("The deal failed its check: " + why);
}

void NetManager::RPCSettlement(const std::string& matchId, int place, int pay, int experience,
                               bool won) {
    if (!m_serverSettles || matchId != m_deals.MatchId() || m_serverPay)
        return;  // another match's, or told twice
    Log::Error("NetManager RPCSettlement place ", place, " pay ", pay, " experience ", experience,
               won ? " won" : " lost");
    m_serverPay = pay;
    // The finish panel shows it when it is already up; else it reads it when it comes up.
    if (m_finishShown && UI())
        UI()->ShowServerSettlement(pay);
}

// --- the record and the credential ---

void NetManager::SaveMatchRecord() {
    if (!m_deals.Started() || !m_files)
        return;
    const std::string& id = m_deals.MatchId();
    if (!SafeRecordName(id)) {
        Log::Error("NetManager match record not saved: the match id cannot name a file");
        return;
    }
    if (!m_files->WriteRecord(id, protocol::WriteMatchJournal(m_deals.Journal()))) {
        Log::Error("NetManager match record could not be written");
        return;
    }
    m_recordFile = m_files->RecordPath(id);
}

void NetManager::KeepSeatCredential() {
    const NetRoom* room = m_service ? m_service->CurrentRoom() : nullptr;
    if (!room || !room->serverRun())
        return;
    SeatCredential c{m_settings.serverUrl, room->name, room->seatKey,
                     m_credential ? m_credential->matchId : std::string()};
    m_credential = c;
    if (!m_files)
        return;
    std::optional<std::string> text = WriteSeatCredential(c);
    if (!text || !m_files->WriteCredential(*text))
        Log::Error("NetManager the seat could not be kept for a restart");
}

void NetManager::ForgetSeatCredential() {
    m_credential.reset();
    if (m_files)
        m_files->RemoveCredential();
}

std::optional<SeatCredential> NetManager::SavedSeat() const {
    if (!m_files)
        return std::nullopt;
    std::optional<std::string> text = m_files->ReadCredential();
    std::optional<SeatCredential> c = text ? ReadSeatCredential(*text) : std::nullopt;
    if (!c || c->server != m_settings.serverUrl)
        return std::nullopt;  // kept for another server
    return c;
}

bool NetManager::RejoinSavedSeat() {
    std::optional<SeatCredential> c = SavedSeat();
    if (!c || !m_service || InRoom())
        return false;
    m_credential = c;
    m_lastFailure.clear();
    m_ready = true;
    m_rejoining = true;
    m_roomCode = "CUSTOM";
    Log::Error("NetManager taking the seat back in ", c->room);
    SetPlayerProperties();
    if (m_service->IsConnected()) {
        m_rejoinAskedAt = scene().time().realtime;
        m_service->RejoinRoom(c->room, c->seatKey, !m_firstHandPlaced);
    } else {
        m_connecting = true;
        m_service->Connect(m_settings);  // OnConnectedToMaster rejoins
    }
    return true;
}

// --- a lost connection ---

void NetManager::StartReconnect(const std::string& why) {
    if (!m_reconnecting) {
        Log::Error("NetManager reconnecting: ", why);
        m_reconnecting = true;
        m_reconnectUntil = scene().time().realtime + kSeatHeldSeconds;
        if (UI())
            UI()->SetTableNotice("Reconnecting\u2026");
    }
    StartCoroutine(IReconnect());
}

Routine NetManager::IReconnect() {
    co_await WaitForSecondsRealtime(kReconnectPause);
    if (!m_reconnecting || m_service->IsConnected() || m_connecting)
        co_return;
    if (scene().time().realtime > m_reconnectUntil) {
        m_reconnecting = false;
        ForgetSeatCredential();
        EndEarly("The connection was lost and could not be made again in time.", false);
        co_return;
    }
    m_connecting = true;
    m_service->Connect(m_settings);
}

void NetManager::OnRejoinedRoom() {
    m_rejoining = false;
    const NetRoom& room = *m_service->CurrentRoom();
    ++m_rejoins;
    Log::Error("NetManager seat taken back, actor ", m_service->LocalPlayer().actor);
    const bool restarted = !m_reconnecting;
    m_deals.Away();  // (a device started again is told its match next, and is away there too)
    m_reconnecting = false;
    m_ready = true;
    KeepSeatCredential();  // the new key
    if (UI())
        UI()->SetTableNotice("");
    if (!restarted)
        return;  // the table is still here; the server's state brings it up to date
    // A device started again: the table is set for the match under way, without the fee
    // (paid at the first entry). The seats follow from the server's match info.
    GameManager& gm = *GameManager::m_instance;
    CardManager& cm = Cards();
    gm.m_gameMode = GameMode::Online;
    if (std::optional<int> fee = ParseFee(PropText(room.props, "FEE")))
        gm.m_entenceFee = *fee;  // paid at the first entry; the settlement counts it
    m_roomName = room.name;
    m_masterActor = room.master;
    m_matchStarted = true;
    m_feePaid = true;
    for (Seat s : kPlayOrder) {
        Player* seat = cm.SeatAt(s);
        if (!seat->GetComponent<PlayerMultiplayer>())
            seat->object().AddComponent<PlayerMultiplayer>();
    }
    const NetPlayer& me = m_service->LocalPlayer();
    cm.m_player->m_playerMultiplayer->SetPlayerInfo(me.userId, PropText(me.props, "NICK"),
                                                    PropText(me.props, "AVATAR"));
    m_arrivalOf.clear();
    const std::vector<const NetPlayer*> people = People();
    for (size_t k = 0; k < people.size(); ++k)
        m_arrivalOf[people[k]->actor] = static_cast<int>(k) + 1;
    m_myArrival = ArrivalOf(me.actor);  // until the match info seats everyone by the deal
    m_arrivals = 4;
    if (UI()) {
        UI()->SetMultiplayerRoomName(room.name);
        UI()->OpenWaitingPlayers();
    }
}

void NetManager::RPCRejoinState(int hand, const std::vector<std::string>& cards,
                                const std::vector<std::string>& sets,
                                const std::vector<std::string>& points, const std::string& turn,
                                const std::vector<std::string>& ready) {
    if (!ServerRunRoom())
        return;
    Log::Error("NetManager RPCRejoinState hand ", hand, " sets ", sets.size(), " turn ", turn);
    m_lastRejoinSeconds = scene().time().realtime - m_rejoinAskedAt;
    Log::Error("NetManager seat back in play ", m_lastRejoinSeconds, " s after asking");
    std::vector<protocol::JournalSet> played;
    for (const std::string& text : sets) {
        auto set = SplitSet(text);
        const int seat = set ? m_deals.SeatOf(set->first) : -1;
        if (seat < 0) {
            Log::Error("NetManager RPCRejoinState refused: a set of no seat");
            return;
        }
        played.push_back({seat, set->second});
    }
    m_deals.Rejoined(hand, played, cards);
    // Between hands, and at the match's end, the server has no hand under way: `hand` is the
    // last one closed.
    const bool serverInHand = !cards.empty() || !played.empty();
    const int serverClosed = hand - (serverInHand ? 1 : 0);
    NoteMissedReveals(serverClosed);
    const MatchState& match = Game().Model();
    const bool sameHandHere = serverInHand && match.HandsPlayed() == serverClosed &&
                              match.Phase() != MatchPhase::Deal && !match.IsOver();
    if (!m_firstHandPlaced || !sameHandHere) {
        // Started again, or back after the hand it followed ended: the table is cleared and
        // taken up from the server's state at the next deal (or at once, when the match is
        // over); until then the seat sits out and follows what it hears.
        // Back from a drop, the seat is the person's again at the server, which would wait out
        // its time for each of its calls: this device makes them as the seat's bot would.
        m_playsSeatedTurns = m_firstHandPlaced;
        if (m_firstHandPlaced) {
            Log::Error("NetManager back after the hand changed; the table is taken up at hand ",
                       hand);
            Game().ClearTable();
            m_firstHandPlaced = false;
            m_pendingHand.reset();
            m_activatedUserID.clear();
            m_readyThisHand.clear();
        } else {
            Log::Error("NetManager rejoined mid-hand; playing from the next hand");
        }
        m_sittingOut = true;
        FollowSeatedMatch(hand, cards, played, points, ready);
        if (MatchView* view = MatchView::Current())
            view->CloseWaitingPlayers();  // the room is full: its match is under way
        if (m_seatedMatch && m_seatedMatch->IsOver()) {
            // It ended while this device was away: it ends here as it did for the others.
            Log::Error("NetManager the match ended while away");
            m_sittingOut = m_playsSeatedTurns = false;
            RPCFinishGame();
            return;
        }
        if (UI() && serverInHand)
            UI()->SetTableNotice("Back in your match: you play from the next hand.");
        const std::string own = OwnSeatId();
        if (m_playsSeatedTurns && serverInHand && played.empty() &&
            std::find(ready.begin(), ready.end(), own) == ready.end())
            Send("RPCReady", {NetValue(own)}, RpcTarget::AllBuffered);
        if (!turn.empty() && turn == own)
            PlaySeatedTurn();
        return;
    }
    // The same device after a short drop: what it missed meanwhile comes as if just heard.
    m_catchingUp = true;
    for (const std::string& id : ready) {
        if (!m_readyThisHand.count(id)) {
            if (Player* seat = FindSeat(id); seat && seat != Cards().m_player)
                RPCReady(id, m_masterActor);
        }
    }
    const size_t seen =
        static_cast<size_t>(match.TricksTaken()) * 4 + static_cast<size_t>(match.Turn());
    for (size_t k = seen; k < played.size(); ++k) {
        const std::string id = m_deals.Journal().seats[played[k].seat].userId;
        if (played[k].seat == m_deals.OwnSeat())
            Log::Error("NetManager a set of this seat was played by the server's bot meanwhile");
        RPCPlayCard(id, played[k].cards, m_masterActor);
    }
    m_catchingUp = false;
    if (!turn.empty() && turn != m_activatedUserID)
        RPCActivatePlay(turn);
}

namespace {

// "USERID:TOTAL:HAND" of a rejoin state's points: the user id and the total of the closed hands.
std::optional<std::pair<std::string, int>> SplitPoints(const std::string& s) {
    const size_t first = s.find(':');
    const size_t second = first == std::string::npos ? first : s.find(':', first + 1);
    if (first == 0 || second == std::string::npos)
        return std::nullopt;
    const std::string total = s.substr(first + 1, second - first - 1);
    if (total.empty() || total.size() > 6 ||
        !std::all_of(total.begin(), total.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::pair{s.substr(0, first), std::stoi(total)};
}

}  // namespace

void NetManager::FollowSeatedMatch(int hand, const std::vector<std::string>& cards,
                                   const std::vector<protocol::JournalSet>& sets,
                                   const std::vector<std::string>& points,
                                   const std::vector<std::string>& ready) {
    m_seatedMatch.reset();
    SeatState state;
    state.hand = hand;
    state.ownSeat = m_deals.OwnSeat();
    state.remaining = cards;
    state.sets = sets;
    for (const std::string& id : ready)
        state.ready.push_back(m_deals.SeatOf(id));
    std::array<bool, kSeatCount> told{};
    for (const std::string& text : points) {
        auto seatPoints = SplitPoints(text);
        const int seat = seatPoints ? m_deals.SeatOf(seatPoints->first) : -1;
        if (seat < 0 || told[static_cast<size_t>(seat)]) {
            Log::Error("NetManager RPCRejoinState points refused: ", text);
            return;
        }
        told[static_cast<size_t>(seat)] = true;
        state.totals[static_cast<size_t>(seat)] = seatPoints->second;
    }
    if (points.size() != kSeatCount)
        return Log::Error("NetManager RPCRejoinState points refused: not four seats");
    Result<MatchState> seated = SeatedMatch(m_deals.Journal(), state);
    if (!seated)
        return Log::Error("NetManager the match cannot be taken up: ", seated.error());
    m_seatedMatch = *seated;
    Log::Error("NetManager match taken up at hand ", hand, ", totals ", state.totals[0], " ",
               state.totals[1], " ", state.totals[2], " ", state.totals[3]);
    // The table shows the match's stake and figures while the seat sits the hand out, and the
    // score sheet of the hands closed so far.
    if (MatchView* view = MatchView::Current())
        view->StartCoinAnimation();
    if (m_seatedMatch->HandsPlayed() > 0 && UI())
        UI()->ScoreboardButton();
    std::string shown;
    for (Seat at : kPlayOrder) {
        const Player* p = Cards().SeatAt(at);
        shown += (shown.empty() ? " " : "; ") + p->m_playerNickname + ":" +
                 std::to_string(Game().TotalOf(p));
    }
    Log::Error("NetManager sitting out, the table shows", shown);
}

const MatchState* NetManager::SatOutMatch() const {
    return m_sittingOut && m_seatedMatch ? &*m_seatedMatch : nullptr;
}

std::string NetManager::OwnSeatId() const {
    const int own = m_deals.OwnSeat();
    return own >= 0 && own < 4 ? m_deals.Journal().seats[static_cast<size_t>(own)].userId
                               : std::string();
}

void NetManager::PlaySeatedTurn() {
    if (!m_playsSeatedTurns || !m_seatedMatch)
        return;
    Result<std::vector<std::string>> set = TurnSet(*m_seatedMatch, m_deals.OwnSeat());
    if (!set) {
        Log::Error("NetManager no set for this seat without its table: ", set.error());
        return;
    }
    Log::Error("NetManager the seat's set played without its table");
    // Heard back here at once (as every set this device sends): the record and the match
    // follow it.
    Send("RPCPlayCard", {NetValue(OwnSeatId()), NetValue(*set)}, RpcTarget::AllBuffered);
}

bool NetManager::TakeUpSeatedMatch() {
    if (!m_seatedMatch)
        return false;
    MatchState match = *m_seatedMatch;
    m_seatedMatch.reset();
    if (Result<> closed = CloseHand(match); !closed) {
        Log::Error("NetManager the match cannot be taken up: ", closed.error());
        return false;
    }
    Game().TakeUpMatch(match);
    return true;
}

bool NetManager::LeaveSettlementToServer() {
    if (!ServerSettles())
        return false;
    // The server settles this match for the account, once; the device shows what it is told
    // (ShowServerSettlement) and adds nothing of its own.
    Log::Error("NetManager settlement left to the server");
    if (std::optional<int> pay = FinishShown(); pay && RoomView::Current())
        RoomView::Current()->ShowServerSettlement(*pay);
    return true;
}

}  // namespace fs
