#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "protocol/MatchJournal.h"

namespace fs {

// What one device of a server-run room saw of its match, checked hand by hand: the server's
// commitment to each deal, the hand this device was dealt, every set played, and the reveal.
// It keeps the match record (protocol/MatchJournal) as it goes. Seats are numbered as the
// deal numbers them (0-3, the room's order of arrival). Pure: no scene, no clock.
class DealCheck {
  public:
    // A new match: its id, the room, this device's seat and the four seats' user ids and
    // nicknames (seat 0 first). Forgets any earlier match.
    void Start(const std::string& matchId, const std::string& room, int ownSeat,
               const std::array<protocol::JournalSeat, 4>& seats);
    // Goes on with a record saved earlier of the same match (a device started again that took
    // its seat back); false, and nothing changes, when it is of another match or seat.
    bool Resume(const protocol::MatchJournal& saved);
    bool Started() const { return m_started; }
    const std::string& MatchId() const { return m_journal.matchId; }
    int OwnSeat() const { return m_journal.ownSeat; }
    // The seat of a user id, or -1.
    int SeatOf(const std::string& userId) const;

    // The commitment to hand `hand` (from 1), before its cards. A hand already committed
    // keeps its first commitment (a seat taken back hears the current one again); a
    // different one for it is a failure. Why it is refused, or nullopt.
    std::optional<std::string> Commit(int hand, const std::string& commitment);
    // This device was away (its connection lost, or started again): the next commitment may
    // skip the hands it missed.
    void Away() { m_away = true; }
    // The cards this device was dealt for the hand last committed.
    void Dealt(const std::vector<std::string>& codes);
    // A set played in the hand last committed.
    void Played(int seat, const std::vector<std::string>& codes);
    // The seat was taken back in hand `hand` (already committed): `sets` are every set played
    // in it so far, as the server tells them, and `remaining` the cards this device still
    // holds. They replace what this device recorded of the hand; what it was dealt is kept,
    // or, when it missed the deal, is its remaining cards and its own sets.
    void Rejoined(int hand, const std::vector<protocol::JournalSet>& sets,
                  const std::vector<std::string>& remaining);
    // The reveal of hand `hand`: checked against its commitment, this device's own hand and
    // every set played. Why it fails ("hand N: ..."), or nullopt when it holds. Every failure
    // is also kept (Failures()).
    std::optional<std::string> Reveal(int hand, const std::vector<std::string>& order,
                                      const std::string& secret);
    // The hands numbered up to `hand` that were committed and never revealed here: hands whose
    // reveal came while this device was away.
    std::vector<int> Unrevealed(int hand) const;
    // The final ranking, best first.
    void Ranked(const std::vector<protocol::JournalRank>& ranking);

    const protocol::MatchJournal& Journal() const { return m_journal; }
    const std::vector<std::string>& Failures() const { return m_failures; }

  private:
    protocol::JournalHand* Current();
    std::optional<std::string> Failed(std::string why);

    bool m_started = false;
    bool m_away = false;
    protocol::MatchJournal m_journal;
    std::vector<std::string> m_failures;
};

}  // namespace fs
