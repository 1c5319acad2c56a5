#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "match/MatchHooks.h"
#include "online/DealCheck.h"
#include "online/SeatCredential.h"
#include "platform/engine/Component.h"
#include "platform/services/Multiplayer.h"
#include "protocol/RateLimiter.h"
#include "rules/Card.h"
#include "rules/MatchState.h"

namespace fs {

class Player;
class PlayerMultiplayer;
struct RoomCall;

// The one object through which the game talks to the multiplayer service: connection, lobby,
// random match and custom rooms, seating by arrival, bots for empty seats and for leavers, and
// the remote calls that keep the four tables of a room in step. The room's master client deals
// and runs the match; every other device plays its own seat and mirrors the rest.
//
// Hands never travel as room properties: the master sends each person only that person's hand
// (RPCSetHand, to that one member); every other device holds the other seats face down until a
// played-set call reveals the cards played.
class NetManager : public Behaviour, public MultiplayerListener, public MatchNet {
  public:
    static NetManager* m_instance;

    // --- handed in by the scene builder before Awake ---
    Multiplayer* m_service = nullptr;
    MultiplayerSettings m_settings;
    OnlineFiles* m_files = nullptr;  // the seat credential and the match records; may be none

    const std::string m_defaultLobby = "myLobby";
    static inline const std::string ROOM_CODE = "C0";
    static constexpr int kRandomMatchFee = 1500;
    static constexpr int kStartTimerSeconds = 30;
    // The pace of one seat's emoji no person reaches: a few a second, a few at once.
    static constexpr double kEmojiPerSecond = 2;
    static constexpr double kEmojiBurst = 4;

    // --- process-wide flags (outlive a scene reload) ---
    static std::string m_roomCode;  // "MULTIPLAYER" (random match) or "CUSTOM"
    static bool m_isConnected;      // in the lobby
    static bool m_ready;            // the player wants a room (a search or a create/join runs)
    // Why the last online match ended early ("" when none); shown by the menu after the reload.
    static std::string m_endMessage;
    // Whether rooms this device creates ask to be server-run where the server offers it (the
    // default; false: this device deals and runs the match of a room it creates, --master-run).
    static bool m_serverRunRooms;

    // --- lobby and rooms ---
    void SetPlayerProperties();
    // Random match: checks the coins against the random-match fee, then asks for the list.
    void StartMultiplayer();
    // The custom-room list for the room screen: the rooms whose names hold `search` (all for
    // ""), from the `offset`th of the server's order on (rooms one can join come first).
    void GetCustomRooms(const std::string& search = "", int offset = 0);
    void CancelRequest();
    void CreateMultiplayerRoom();
    // Creates a room. The password is a join credential kept by the server, never a property.
    // Refused (message, nothing sent) when the coins do not reach the fee or the fee is not a
    // whole number of at least 0.
    void CreateCustomRoom(const std::string& roomName, const std::string& roomPassword,
                          const std::string& entranceFee, const std::string& roomCode);
    // Joins a room by name. `fee` is the fee the player was shown; the coins are checked
    // against it before joining and against the room's own fee on entry.
    void JoinCustomRoom(const std::string& roomName, const std::string& password = "",
                        int fee = kRandomMatchFee);
    // Joins the room players see as `roomName` (RoomByShownName: its exact name, else the one
    // room shown so in the list the server gives for that name) at `fee`, or, without one, at
    // the fee its room-list entry shows. "There is no room with that name." when none is
    // listed; the rooms to choose from when several show the name.
    void JoinListedRoom(const std::string& roomName, const std::string& password = "",
                        std::optional<int> fee = std::nullopt);
    // The player leaves the room from the table (exit, home). Before the match has started
    // the fee comes back, once; afterwards it is the stake, lost.
    void LeaveBeforeExit();
    // The custom-room host seats bots in every empty seat and starts the match.
    void FillBotsButtoninCustomMode();
    // Master, between hands: sends each member its seat's hand of the deal on the table, then
    // the seats and the start of the hand (ISendNewHand).
    void DistributeCardsAgain() override;
    void RelayStep(const MatchEvent& e, bool fromMember) override;
    Routine IStartTimer();
    Routine ISendNewHand();
    void SetNewHand(const std::string& id0, const std::string& id1, const std::string& id2,
                    const std::string& id3);

    // --- senders ---
    void SendInvite(const std::string& entranceFee);
    void SendStartRoom();
    void SendReady(const std::string& userID);
    void SendPlayCard(const std::string& userID, const CardList& playedCrads);
    void SendBotInfos(const std::string& userID, const std::string& nickname,
                      const std::string& avatar);
    void SendNewHand();
    void SendEmoji(const std::string& userID, int emojiID);
    // The hand of a seat to the one member who plays it.
    void SendHand(int actor, const CardList& hand);

    // --- what the screens, the headless client and tests read ---
    bool IsMaster() const override;
    bool InRoom() const;
    bool MatchStarted() const { return m_matchStarted; }
    bool MatchFinished() const { return m_finished; }
    std::string RoomName() const;
    // This device's arrival number in the room (1 for the master; 0 outside a room).
    int MyArrival() const override { return m_myArrival; }
    // Whether a connection is being made: asked for, and neither in the lobby nor failed yet.
    bool Connecting() const { return m_connecting; }
    // Connects again when neither in the lobby nor connecting (the last connection failed or
    // was lost).
    void ConnectAgain();
    // The server this device connects to.
    const std::string& ServerUrl() const { return m_settings.serverUrl; }
    // The last failure shown to the player ("" when none since the last request).
    const std::string& LastFailure() const { return m_lastFailure; }
    // True once the match was ended early (master gone, connection lost).
    bool EndedEarly() const { return m_endedEarly; }
    // The seat of arrival `arrival` on this device, by the relative-seat rule.
    Player* SeatOfArrival(int arrival) const override;
    bool LeaveSettlementToServer() override;
    void MatchFinished() override;
    // The seat holding this user id, looking at own, top, right, left; nullptr when none.
    Player* FindSeat(const std::string& userID) const;
    // Counters of the calls this device sent and of their argument bytes (benchmarks).
    long long sentCalls() const { return m_sentCalls; }
    long long sentBytes() const { return m_sentBytes; }

    // --- server-run rooms (NetManagerServerRun.cpp) ---
    // The current room is run by the server: it deals, referees, plays the bots and settles.
    bool ServerRunRoom() const;
    // The server settles this match for the signed-in account; this device adds nothing.
    bool ServerSettles() const { return m_serverSettles; }
    // The finish panel is up: the pay the server settled this match with when told already
    // (shown there); else it is shown when it comes.
    std::optional<int> FinishShown() {
        m_finishShown = true;
        return m_serverPay;
    }
    // The connection was lost in a server-run match and is being made again.
    bool Reconnecting() const { return m_reconnecting; }
    // The kept credential of a seat in a server-run match not yet over ("Back to your match").
    std::optional<SeatCredential> SavedSeat() const;
    // Takes the kept seat back (connected, outside a room); false when there is none.
    bool RejoinSavedSeat();
    // Whether this device took its seat back after a lost connection or a restart.
    int Rejoins() const { return m_rejoins; }
    // The hands whose reveal this device missed while its connection was lost (their deals
    // cannot be checked here), in the order noticed.
    const std::vector<int>& MissedReveals() const { return m_missedReveals; }
    // Real seconds from the last request to take the seat back to the server's state of the
    // seat (back in play); -1 when none arrived.
    double LastRejoinSeconds() const { return m_lastRejoinSeconds; }
    const DealCheck& Deals() const { return m_deals; }
    // The file the match record was saved to ("" until then).
    const std::string& RecordFile() const { return m_recordFile; }

    // --- MultiplayerListener ---
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnRoomListUpdate(const std::vector<RoomListEntry>& rooms) override;
    void OnRoomListRefused(const std::string& reason) override;
    void OnJoinedRoom() override;
    void OnCreateRoomFailed(JoinFailure reason, const std::string& message) override;
    void OnJoinRoomFailed(JoinFailure reason, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const NetPlayer& player) override;
    void OnPlayerLeftRoom(const NetPlayer& player, bool inactive) override;
    void OnMasterClientSwitched(const NetPlayer& newMaster) override;
    void OnRemoteCall(const RemoteCall& call) override;
    void OnDisconnected(DisconnectCause cause, const std::string& detail) override;

  protected:
    void Awake() override;
    void Start() override;
    void Update(float dt) override;
    void OnDestroy() override;

  private:
    // --- receivers (NetManagerCalls.cpp) ---
    void RPCInviteGame(const std::string& entranceFee, const std::string& roomName);
    void RPCStartRoom();
    // `order`: in a server-run room, the server's ready of this device's own seat names the
    // order the server fixed for its hand (empty otherwise).
    void RPCReady(const std::string& userID, int sender,
                  const std::vector<std::string>& order = {});
    void RPCActivatePlay(const std::string& userID);
    void RPCPlayCard(const std::string& userID, const std::vector<std::string>& cards, int sender);
    void RPCBotInfos(const std::string& userID, const std::string& nickname,
                     const std::string& avatar);
    void RPCCalculate();
    void RPCScoreboard();
    void RPCFinishGame();
    // The hands up to `closed` the record holds unrevealed: each is noted once, logged and
    // shown as a deal this device cannot check.
    void NoteMissedReveals(int closed);
    void RPCEmoji(const std::string& userID, int emojiID, int sender);
    void RPCSetHand(const std::vector<std::string>& cards);
    // The calls only a server-run room's server sends (NetManagerServerRun.cpp); false when
    // `method` is none of them.
    bool ServerRunCall(const std::string& method, const std::vector<NetValue>& args);
    void RPCMatchInfo(const std::string& matchId, bool settles,
                      const std::vector<std::string>& seats);
    void RPCDealCommit(int hand, const std::string& commitment);
    void RPCDealReveal(int hand, const std::vector<std::string>& order, const std::string& secret);
    // The table takes up the match followed while sitting out (the hand under way closed);
    // false when there is none.
    bool TakeUpSeatedMatch();
    // The user id of this device's seat of the deal ("" before the match info).
    std::string OwnSeatId() const;
    // Sitting out after a drop (m_playsSeatedTurns): the seat's set in its turn, chosen on
    // the seated match as its bot would and sent as the seat's own.
    void PlaySeatedTurn();
    // Sitting out after a restart, or back from a drop after the hand it followed ended: the
    // match as the server's state of the seat and the kept record give it (nothing when they
    // cannot).
    void FollowSeatedMatch(int hand, const std::vector<std::string>& cards,
                           const std::vector<protocol::JournalSet>& sets,
                           const std::vector<std::string>& points,
                           const std::vector<std::string>& ready);
    void RPCRejoinState(int hand, const std::vector<std::string>& cards,
                        const std::vector<std::string>& sets,
                        const std::vector<std::string>& points, const std::string& turn,
                        const std::vector<std::string>& ready);
    void RPCSettlement(const std::string& matchId, int place, int pay, int experience, bool won);
    // A failed check of the server's deal: logged and shown to the player.
    void DealCheckFailed(const std::string& why);
    // Keeps the credential of the seat (server-run rooms), or forgets it.
    void KeepSeatCredential();
    void ForgetSeatCredential();
    // The match ended in a server-run room: the record is saved, the credential forgotten.
    void SaveMatchRecord();
    // A server-run match lost its connection: connect again and take the seat back.
    void StartReconnect(const std::string& why);
    Routine IReconnect();
    // The room is entered again with the seat key (after a drop or a restart).
    void OnRejoinedRoom();
    // Sends `method(args..., roomName)`; logs nothing.
    void Send(const std::string& method, std::vector<NetValue> args, RpcTarget target,
              int actor = 0);
    void Send(RoomCall call, RpcTarget target, int actor = 0);
    // A seat call may act only when its sender is the person of that seat or the master.
    bool SenderMayActFor(int sender, const std::string& userID) const;
    // Counts one emoji of `key` (a seat's user id) against its pace, in real time; false when
    // it is over.
    bool TakeEmoji(const std::string& key);
    bool SenderIsMaster(int sender) const;
    // Whether this device's own seat is the one to play and has not played yet.
    bool OwnTurnPending() const;
    const MatchState* SatOutMatch() const override;
    // Lays the own seat's hand out in `order`, the server's for it, when that is the hand it
    // holds and the whole hand lies in its place; false (nothing moved) otherwise.
    bool TakeServerOrder(Player& own, const std::vector<std::string>& order);

    // --- seating (NetManager.cpp) ---
    void SeatPerson(Player* seat, const NetPlayer& person);
    // The arrival number of a member: its place in the room's order of actors (1 first); 0
    // when it is not in the room.
    int ArrivalOf(int actor) const;
    // The people of the room in the order they entered (a server-run room's server left out).
    std::vector<const NetPlayer*> People() const;
    // Before the match: every person sits again by its arrival number after a departure, the
    // seats left over are empty, and the master sends a moved person its new seat's hand.
    void ReseatBeforeStart();
    // Gives every seat without an identity a bot, right, top, left; returns them.
    std::vector<Player*> SeatBots(bool shownAsPerson);
    // Each bot's new id with its name and picture to the others, in the order given.
    void AnnounceBots(const std::vector<Player*>& bots);
    void StartMatch();
    void Fail(const std::string& message);
    void Join(const std::string& roomName, const std::string& password, int fee);
    // The match cannot go on: message, refund of this match's fee, back to the menu.
    void EndEarly(const std::string& message, bool refund);
    void ChargeFee(int fee);

    std::string m_lastFailure;
    bool m_connecting = false;
    bool m_matchStarted = false;
    bool m_endedEarly = false;
    bool m_finished = false;
    bool m_feePaid = false;
    bool m_refunded = false;
    bool m_firstHandPlaced = false;
    int m_myArrival = 0;
    int m_arrivals = 0;       // people who entered the room, this client included
    int m_masterActor = 0;    // the master when this client entered (the dealer)
    int m_checkedFee = 0;     // the fee the coins were checked against before the request
    int m_searchRetries = 0;  // random match: joins that found the room full meanwhile
    bool m_randomSearch = false;
    std::string m_roomName;
    std::string m_listedJoin;  // JoinListedRoom: the room whose listing is awaited
    std::string m_listedPassword;
    std::optional<int> m_listedFee;  // JoinListedRoom: the fee agreed to, else the listed one
    std::set<std::string> m_readyThisHand;
    std::string m_activatedUserID;  // master: the seat whose turn was given and not yet played
    std::optional<std::vector<Card>> m_pendingHand;
    std::map<std::string, protocol::RateLimiter> m_emojiRate;  // by seat (sent: id + "\n")
    long long m_sentCalls = 0;
    long long m_sentBytes = 0;
    // server-run rooms
    DealCheck m_deals;
    std::map<int, int> m_arrivalOf;  // actor -> arrival, as entered (seats never move)
    std::map<std::string, std::pair<std::string, std::string>> m_botInfo;  // id -> nick, avatar
    std::optional<SeatCredential> m_credential;  // this match's, while it is kept
    bool m_serverSettles = false;
    std::optional<int> m_serverPay;
    bool m_finishShown = false;
    bool m_reconnecting = false;
    bool m_rejoining = false;   // a RejoinRoom is under way
    bool m_sittingOut = false;  // taken back mid-hand with no hand here: until the next deal
    bool m_catchingUp = false;
    bool m_playsSeatedTurns = false;  // sitting out after a drop: the seat's calls are made here //
                                      // applying the sets a seat taken back had missed
    // Sitting out after a restart: the match as this seat knows it (from the server's state of
    // the seat and the kept record), followed set by set until the table takes it up.
    std::optional<MatchState> m_seatedMatch;
    double m_reconnectUntil = 0;  // real time: the grace the server holds the seat
    int m_rejoins = 0;
    std::vector<int> m_missedReveals;
    double m_rejoinAskedAt = 0;
    double m_lastRejoinSeconds = -1;
    std::string m_recordFile;
};

}  // namespace fs
