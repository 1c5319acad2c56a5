#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/RateLimiter.h"
#include "protocol/Types.h"
#include "rules/MatchDriver.h"
#include "rules/RoomCalls.h"

namespace fs::server {

// One call the server sends in its room: from the room's master (the server's own member) to
// the members `to`, by actor number. The room name is already the last argument.
struct MatchCall {
    std::vector<int> to;
    std::string method;
    std::vector<protocol::Value> args;
};

// What the match makes of a member's call.
struct Verdict {
    bool accepted = false;
    std::string why;        // refused: for the server's log
    bool toSender = false;  // accepted: the sender gets the call back too (sent all_via_server)
    bool relay = true;      // accepted: the others get the call (not a request to the server)
};

// How one seat's person did, for the accounts: set when the match ends.
struct SeatResult {
    int actor = 0;
    std::string account;  // signed in on the seat's connection; "" for none
    Settlement settlement;
};

// The match of a server-run room: who sits where, the match driver, the provable deals, the
// bots and the timers, and the check of every call a member sends for its seat. It reads no
// clock: every operation takes `now`, seconds of a steady clock, and the room arms one timer
// for NextDue(). What it decides comes out as calls (TakeCalls) in the order they must go.
// Single-threaded: the room's strand serialises it.
class ServerMatch {
  public:
    struct Setup {
        std::string room;
        int entranceFee = 0;
        bool randomMatch = true;  // bots after kFillSeconds; else when the host asks
        std::string hostUserId;
        double speed = 2;
        double timeScale = 1;  // game seconds per second of `now`
    };
    static constexpr double kFillSeconds = 30;
    // Refused calls a connection may send at once, and how fast that allowance comes back.
    static constexpr double kRefusedBurst = 20;
    static constexpr double kRefusedPerSecond = 0.5;

    ServerMatch(Setup setup, double now);

    // --- the people of the room ---
    // A person entered (actor order is arrival order). `props` are its player properties.
    void Arrive(int actor, const std::string& userId, const protocol::Properties& props,
                double now);
    // A person gave up its seat (left, or its grace ended): before the start the seat is free
    // again; after it the server's bot plays it to the end.
    void Depart(int actor, double now);
    // A person's connection dropped: its bot plays the seat until it comes back.
    void Hold(int actor, double now);
    // A held person is back and is sent what it may know. The seat is the person's again, or,
    // with `sitsOut` (a device started again, which has no table for the hand under way), the
    // server's bot keeps playing it at the bot's pace until the next deal.
    void Return(int actor, double now, bool sitsOut = false);
    // The creator, the one member who may ask for bots in a custom room.
    void SetHost(const std::string& userId) { m_setup.hostUserId = userId; }
    // The account signed in on a member's connection ("" for none), asked when the seats are
    // taken and when a seat comes back: the match is settled for these accounts.
    void SetAccountLookup(std::function<std::string(int actor)> accountOf) {
        m_accountOf = std::move(accountOf);
    }

    // --- calls and time ---
    // A call from member `actor` with `target` as sent. Refused calls change nothing.
    Verdict OnCall(int actor, std::string_view method, const std::vector<protocol::Value>& args,
                   protocol::Target target, double now);
    // Whether the connection of `actor` has sent more refused calls than it may (kRefusedBurst at
    // once, kRefusedPerSecond back).
    bool OverRefusals(int actor, double now);
    void Advance(double now);
    // When Advance next has something to do (infinity when nothing is timed).
    double NextDue() const;
    std::vector<MatchCall> TakeCalls();

    // --- reading ---
    bool started() const { return m_driver != nullptr; }
    bool over() const { return m_driver && m_driver->IsOver(); }
    const std::string& matchId() const { return m_matchId; }
    // Each person's result, once the match is over (taken once; then empty).
    std::vector<SeatResult> TakeResults();
    const MatchDriver* driver() const { return m_driver.get(); }
    // The hand dealt last (from 1; 0 before the first deal).
    int hand() const { return m_hand; }
    // The seats of people whose time ran out since the last call, by actor (the server logs
    // them); taken once.
    std::vector<int> TakeTimedOut() { return std::exchange(m_timedOut, {}); }

  private:
    struct SeatInfo {
        int actor = 0;       // 0: a bot from the start
        std::string userId;  // the seat's id on the wire
        std::string nick;    // shown for a bot and a person who left
        std::string avatar;
        std::string account;   // signed in on the seat's connection
        bool present = true;   // the person is connected
        bool gone = false;     // the person gave the seat up
        bool byBot = false;    // this hand's order is the bot's (its ready was the bot's)
        bool sitsOut = false;  // back without a table: the bot plays it until the next deal
        double readyDue = MatchDriver::kNever;
        double playDue = MatchDriver::kNever;
    };
    struct Person {
        int actor;
        std::string userId;
        protocol::Properties props;
        bool present;  // connected (a dropped one is seated for its bot to play)
    };

    void Start(double now);
    std::optional<int> SeatOfActor(int actor) const;
    bool BotPlays(const SeatInfo& s) const {
        return s.actor == 0 || s.gone || !s.present || s.sitsOut;
    }
    std::vector<int> People() const;  // the actors of connected persons at the table
    double Clock(double now) const { return (now - m_origin) * m_setup.timeScale; }
    void Send(std::vector<int> to, std::string method, std::vector<protocol::Value> args);
    void SendAll(std::string method, std::vector<protocol::Value> args);
    void SendAll(RoomCall call);
    void DealNext();
    void Drain(bool fromPerson);
    void SendReady(std::size_t seat, const RoomCall& ready);
    void TimeSeat(std::size_t i);
    void RunSeatTimers(double t);
    void SendState(int actor, std::size_t seat);
    Verdict Refuse(std::string why);

    Setup m_setup;
    double m_origin = 0;
    double m_fillAt;
    std::string m_matchId;
    std::vector<Person> m_waiting;  // persons before the start, by actor
    std::array<SeatInfo, kSeatCount> m_seats;
    std::unique_ptr<MatchDriver> m_driver;
    std::vector<std::string> m_order;  // this hand's deal
    std::string m_secret;
    std::string m_commitment;
    double m_dealAt = MatchDriver::kNever;  // driver time of the next deal
    double m_handStart = 0;                 // driver time of this hand's deal
    std::optional<Seat> m_turnOf;           // the seat whose turn was given, until it plays
    int m_hand = 0;                         // the hand dealt last (from 1)
    double m_turnStart = 0;
    // The sets of the hand under way, for a seat that comes back: "USERID:CODE,CODE,CODE".
    std::vector<std::string> m_handSets;
    std::vector<MatchCall> m_calls;
    std::vector<int> m_timedOut;
    std::map<int, protocol::RateLimiter> m_refused;
    std::map<int, protocol::RateLimiter> m_emoji;
    bool m_resultsTaken = false;
    std::function<std::string(int)> m_accountOf;
};

}  // namespace fs::server
