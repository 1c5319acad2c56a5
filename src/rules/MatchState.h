#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"
#include "rules/Card.h"
#include "rules/MatchSettlement.h"
#include "rules/Seat.h"

namespace fs {

// Where a match stands: which step it accepts next.
enum class MatchPhase : std::uint8_t {
    Deal,      // waiting for the next deal
    Arrange,   // dealt; waiting for every seat's arrangement
    Play,      // a trick is being played
    Trick,     // all four sets are on the table; the trick is to be taken
    HandOver,  // every card is taken; the hand is to be closed
    Over,      // a total reached the target
};

// The most hands a match can last: a hand gives 220 points, so after this many the best total
// is at least 55 × 19 ≥ 1000.
inline constexpr int kMaxHands = 19;
inline constexpr int kHandSize = 13;
inline constexpr int kPointsPerHand = 220;

// Cards of one seat, held in place (no allocation; the whole match copies as one value).
template <std::size_t N>
struct CardRow {
    std::array<const Card*, N> cards{};
    std::uint8_t size = 0;

    std::span<const Card* const> view() const { return {cards.data(), size}; }
    void push(const Card* c) { cards[size++] = c; }
    void clear() { size = 0; }
    // Rows are equal when they hold the same cards in the same order; slots past the size
    // do not count.
    bool operator==(const CardRow& o) const {
        return size == o.size && std::equal(cards.begin(), cards.begin() + size, o.cards.begin());
    }
};

// One seat of the match: its hand in playing order, its set on the table in the current trick,
// the cards it has won this hand and whether its arrangement is final.
struct SeatCards {
    CardRow<kHandSize> hand;
    CardRow<4> table;
    CardRow<52> pile;
    bool ready = false;
    bool operator==(const SeatCards&) const = default;
};

// One match as a plain value: the four seats' cards, the points of each closed hand, the
// totals, who leads and who is to play. Every step checks that it is legal and changes nothing
// when it is not; the rules are those of the table (sets of 3, 3, 3 and 4 cards, the best set
// takes the trick, a match runs until a total reaches 1000). Cards are the pack's records.
class MatchState {
  public:
    // --- steps ---
    // Deals 13 pack cards to each seat (indexed by Index(seat)); every card of the pack once.
    Result<> Deal(const std::array<CardList, kSeatCount>& hands);
    // The same from hands held elsewhere (each span 13 cards).
    Result<> Deal(const std::array<std::span<const Card* const>, kSeatCount>& hands);
    // The deal as a device sees it that holds only some hands: a nullptr is a card held face
    // down (the seat's, unknown here). The seen cards are pack cards, each once. A face-down
    // card becomes known when its seat plays it (PlaySet); it can never be played by PlayNext.
    // Until the next Deal, the pack check counts face-down cards as the cards not yet seen.
    Result<> DealSeen(const std::array<CardList, kSeatCount>& hands);
    // Fixes a seat's playing order (its ready): `order` holds exactly the seat's cards (as many
    // nullptrs as it holds face down).
    Result<> Arrange(Seat seat, std::span<const Card* const> order);
    // The seat to play puts the next set of its playing order on the table (the first three
    // cards, or all four when four are left).
    Result<> PlayNext(Seat seat);
    // The seat to play puts these cards of its hand on the table, in this order; there must be
    // as many as the next set holds. A card the seat does not hold in the open is taken for one
    // of its face-down cards when it has one and the card is nowhere else on the table.
    Result<> PlaySet(Seat seat, std::span<const Card* const> cards);
    // The best set of the four takes all cards of the trick (equal values: the trick tie order);
    // the winner leads next. Returns the winner; `values`, when given, receives the value of each
    // seat's set (by Index(seat)).
    Result<Seat> TakeTrick(std::array<int, kSeatCount>* values = nullptr);
    // Closes a played-out hand: its points join the totals, the next hand's leader rotates and
    // the match is over once a total reaches the target.
    Result<> EndHand();

    // --- reading ---
    MatchPhase Phase() const { return m_phase; }
    bool IsOver() const { return m_phase == MatchPhase::Over; }
    const SeatCards& Cards(Seat seat) const { return m_seats[Index(seat)]; }
    // Hands closed so far; the current hand (if any) is number HandsPlayed() + 1.
    int HandsPlayed() const { return m_handsPlayed; }
    // The points of closed hand k (1-based), per seat.
    const SeatTotals& HandPoints(int k) const { return m_handPoints[static_cast<size_t>(k - 1)]; }
    const SeatTotals& Totals() const { return m_totals; }
    // Points each seat has taken in the current hand.
    SeatTotals PointsThisHand() const;
    // The leader of the current trick (before a deal: of the next hand's first trick).
    Seat Leader() const { return m_leader; }
    // Sets played in the current trick (0 to 4).
    int Turn() const { return m_turn; }
    // Tricks taken in the current hand (0 to 4).
    int TricksTaken() const { return m_tricks; }
    // The seat whose set is due (valid in the play phase).
    Seat ToPlay() const { return PlayAfter(m_leader, m_turn); }
    // The cards the next set of the trick holds: 3, or 4 in the last trick.
    int SetSize() const { return m_tricks == 3 ? 4 : 3; }
    std::array<Seat, kSeatCount> Ranking() const { return RankSeats(m_totals); }
    // What the match as it stands gives the local seat in `mode` with this entrance fee.
    Settlement LocalSettlement(GameMode mode, int entranceFee) const {
        return SettleLocal(Ranking(), m_totals[Index(Seat::Local)], mode, entranceFee);
    }

    // The match as `seat` may know it: the other seats' hands face down (their tables and
    // piles in the open), as DealSeen would have dealt it.
    MatchState SeenBy(Seat seat) const;

    // Every card of the pack once across hands, tables and piles (none between hands); hand,
    // table and pile sizes that fit the trick and turn; each closed hand's points summing to
    // 220; the totals the sums of the hands; the match over exactly when a total reached the
    // target. Returns "" when all hold, else the first fault found.
    std::string Fault() const;
    bool IsOk() const { return Fault().empty(); }

    // The whole table as text, one item a line (card text codes per seat and place); FromText
    // reads it back to an equal state.
    std::string ToText() const;
    static Result<MatchState> FromText(std::string_view text);

    bool operator==(const MatchState&) const = default;

  private:
    void CheckAfterStep() const;
    // What the cards of CheckHeld are for: an arrangement of the whole hand, or a set played.
    enum class Use : std::uint8_t { Arranged, Played };
    // Checks that `cards` are pack cards held by the seat, each once (the message names the use,
    // "arranged" or "played").
    Result<> CheckHeld(Seat seat, std::span<const Card* const> cards, Use use) const;
    // The pack cards seen anywhere: in the open in a hand, on the table or in a pile.
    std::uint64_t SeenMask() const;
    Result<> DealAny(const std::array<std::span<const Card* const>, kSeatCount>& hands,
                     bool faceDown);
    // Checks the phase and the turn for a set from `seat`.
    Result<> CheckTurn(Seat seat) const;

    std::array<SeatCards, kSeatCount> m_seats{};
    std::array<SeatTotals, kMaxHands> m_handPoints{};
    SeatTotals m_totals{};
    std::uint8_t m_handsPlayed = 0;
    Seat m_leader = Seat::Local;
    std::uint8_t m_turn = 0;
    std::uint8_t m_tricks = 0;
    MatchPhase m_phase = MatchPhase::Deal;
    bool m_faceDown = false;  // dealt by DealSeen: some hands hold face-down cards
};

// The position of a pack record in the pack (0 to 51), or -1 for a card that is not one.
int PackIndex(const Card* card);

}  // namespace fs
