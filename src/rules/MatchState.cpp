/*
 * Runs a card match as a state machine: a deal, an arrangement from each seat, four tricks that
 * are played and then taken, and the closing of the hand, repeated until a total reaches the
 * target. A step checks the phase and its input before it changes anything, so a refused step
 * leaves the state as it was. It then moves the phase on and, in debug builds, has Fault check the
 * whole state. A hand may hold nullptrs for cards this copy of the match does not know, and bit
 * masks over pack positions tell which cards those can still be.
 */
#include "rules/MatchState.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <functional>

#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/PlayOrder.h"
#include "rules/SetValue.h"

namespace fs {

namespace {

std::string Name(Seat seat) {
    return std::string(SeatName(seat));
}

std::string Code(const Card* card) {
    return CardToCode(*card);
}

// The set sizes of the four tricks.
constexpr int SetSizeOf(int trick) {
    return trick == 3 ? 4 : 3;
}

// Cards a seat has played after `tricks` whole tricks.
constexpr int PlayedAfter(int tricks) {
    int n = 0;
    for (int t = 0; t < tricks; ++t)
        n += SetSizeOf(t);
    return n;
}

// The cards as a set of pack positions (all of them pack records).
std::uint64_t MaskOf(std::span<const Card* const> cards) {
    // Bit i stands for pack position i. A nullptr would give position -1 and an undefined shift,
    // so this is for tables and piles, which the play steps fill with known cards, and not for
    // hands.
    std::uint64_t mask = 0;
    for (const Card* c : cards)
        mask |= std::uint64_t{1} << PackIndex(c);
    return mask;
}

}  // namespace

int PackIndex(const Card* card) {
    static const Card* const kFirst = CardContent::Pack().data();
    // std::less orders pointers even when they come from different arrays, which a plain < does
    // not promise. A foreign card is thus turned down before the subtraction below, which is
    // defined only within one array.
    const std::less<const Card*> before;
    if (before(card, kFirst) || !before(card, kFirst + 52))
        return -1;
    return static_cast<int>(card - kFirst);
}

void MatchState::CheckAfterStep() const {
#ifndef NDEBUG
    const std::string fault = Fault();
    if (!fault.empty()) {
        // The state goes to stderr before the assert, because the assert ends the program and the
        // text would be lost.
        std::fprintf(stderr, "match state broken: %s\n%s", fault.c_str(), ToText().c_str());
        assert(false && "match state broken");
    }
#endif
}

namespace {
// The spans only view the caller's lists, so they must not outlive the call they are built for.
std::array<std::span<const Card* const>, kSeatCount> Spans(
    const std::array<CardList, kSeatCount>& hands) {
    return {hands[0], hands[1], hands[2], hands[3]};
}
}  // namespace

Result<> MatchState::Deal(const std::array<CardList, kSeatCount>& hands) {
    return DealAny(Spans(hands), false);
}

Result<> MatchState::Deal(const std::array<std::span<const Card* const>, kSeatCount>& hands) {
    return DealAny(hands, false);
}

Result<> MatchState::DealSeen(const std::array<CardList, kSeatCount>& hands) {
    return DealAny(Spans(hands), true);
}

// Works in two passes: the first checks all four hands, the second writes them. Merging the passes
// would let a bad fourth hand leave three seats already dealt.
Result<> MatchState::DealAny(const std::array<std::span<const Card* const>, kSeatCount>& hands,
                             bool faceDown) {
    if (m_phase != MatchPhase::Deal) {
        return Result<>::Fail(m_phase == MatchPhase::Over ? "the match is over"
                                                          : "the hand in play is not closed");
    }
    // Shared by the four hands, so it catches a card dealt to two seats as well as one dealt twice
    // to the same seat.
    std::array<bool, 52> seen{};
    for (Seat seat : kPlayOrder) {
        const std::span<const Card* const> hand = hands[Index(seat)];
        if (hand.size() != kHandSize) {
            return Result<>::Fail("the " + Name(seat) + " seat is dealt " +
                                  std::to_string(hand.size()) + " cards, 13 expected");
        }
        for (const Card* c : hand) {
            // A face-down card has no identity to check. In an open deal the nullptr goes on to
            // PackIndex and is refused as not of the pack.
            if (!c && faceDown)
                continue;
            const int i = PackIndex(c);
            if (i < 0)
                return Result<>::Fail("a card dealt to the " + Name(seat) +
                                      " seat is not of the pack");
            if (seen[static_cast<size_t>(i)])
                return Result<>::Fail("the card " + Code(c) + " is dealt twice");
            seen[static_cast<size_t>(i)] = true;
        }
    }
    for (Seat seat : kPlayOrder) {
        SeatCards& s = m_seats[Index(seat)];
        s.ready = false;
        s.table.clear();
        s.pile.clear();
        s.hand.clear();
        for (const Card* c : hands[Index(seat)])
            s.hand.push(c);
    }
    // Set on open deals too, so that the flag from an earlier face-down deal does not live on and
    // let Fault accept nullptrs.
    m_faceDown = faceDown;
    m_leader = HandLeader(m_handsPlayed);
    m_turn = 0;
    m_tricks = 0;
    m_phase = MatchPhase::Arrange;
    CheckAfterStep();
    return {};
}

std::uint64_t MatchState::SeenMask() const {
    std::uint64_t mask = 0;
    for (const SeatCards& s : m_seats) {
        for (const Card* c : s.hand.view()) {
            if (c)
                mask |= std::uint64_t{1} << PackIndex(c);
        }
        mask |= MaskOf(s.table.view()) | MaskOf(s.pile.view());
    }
    return mask;
}

// Compares the cards with two masks, what the seat shows and what nobody shows, and changes
// nothing, so callers can still refuse the step afterwards.
Result<> MatchState::CheckHeld(Seat seat, std::span<const Card* const> cards, Use purpose) const {
    const SeatCards& s = m_seats[Index(seat)];
    const bool arranging = purpose == Use::Arranged;
    const char* use = arranging ? "arranged" : "played";
    std::uint64_t held = 0;
    int faceDown = 0;
    for (const Card* c : s.hand.view()) {
        if (c)
            held |= std::uint64_t{1} << PackIndex(c);
        else
            ++faceDown;
    }
    // A played card the seat does not show may be one of its face-down cards when nobody
    // shows it; an arrangement names its face-down cards as nullptrs.
    const std::uint64_t unseen = faceDown > 0 ? ~SeenMask() : 0;
    std::uint64_t seen = 0;
    for (const Card* c : cards) {
        // Each nullptr uses up one face-down card; one too many falls through to PackIndex and is
        // refused. Arrange has already matched the sizes, so with 3 open and 10 face-down cards,
        // 13 accepted entries must be exactly those 3 and 10.
        if (!c && arranging && faceDown > 0) {
            --faceDown;
            continue;
        }
        const int i = PackIndex(c);
        if (i < 0)
            return Result<>::Fail(std::string("a card ") + use + " is not of the pack");
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (!(held & bit)) {
            if (arranging || !(unseen & bit) || faceDown == 0)
                return Result<>::Fail("the card " + Code(c) + " is not in the " + Name(seat) +
                                      " hand");
            // Counted down so that a set cannot name more unknown cards than the seat holds face
            // down.
            --faceDown;
        }
        // A card held in the open passes the test above however often it is named, so the repeat
        // has to be caught here.
        if (seen & bit)
            return Result<>::Fail("the card " + Code(c) + " is " + use + " twice");
        seen |= bit;
    }
    return {};
}

Result<> MatchState::Arrange(Seat seat, std::span<const Card* const> order) {
    if (m_phase != MatchPhase::Arrange)
        return Result<>::Fail("no hand is being arranged");
    SeatCards& s = m_seats[Index(seat)];
    if (s.ready)
        return Result<>::Fail("the " + Name(seat) + " seat has already declared its arrangement");
    if (order.size() != s.hand.size) {
        return Result<>::Fail("an arrangement of " + std::to_string(order.size()) +
                              " cards for a hand of " + std::to_string(s.hand.size));
    }
    if (Result<> r = CheckHeld(seat, order, Use::Arranged); !r)
        return r;
    std::copy(order.begin(), order.end(), s.hand.cards.begin());
    s.ready = true;
    // Seats may declare in any order; the last one to do so opens play.
    if (std::all_of(m_seats.begin(), m_seats.end(), [](const SeatCards& x) { return x.ready; }))
        m_phase = MatchPhase::Play;
    CheckAfterStep();
    return {};
}

// Works on a copy, so the full state stays untouched. The arrangement flags, the turn and the
// points carry over unchanged.
MatchState MatchState::SeenBy(Seat seat) const {
    MatchState seen = *this;
    for (Seat s : kPlayOrder) {
        if (s == seat)
            continue;
        CardRow<kHandSize>& hand = seen.m_seats[Index(s)].hand;
        std::fill(hand.cards.begin(), hand.cards.begin() + hand.size, nullptr);
        // Without this flag Fault would report the nullptrs just written as cards that are not of
        // the pack.
        seen.m_faceDown = seen.m_faceDown || hand.size > 0;
    }
    return seen;
}

Result<> MatchState::CheckTurn(Seat seat) const {
    // The phase comes first because ToPlay means something only during play: once the fourth set
    // is down, m_turn is 4 and no seat is due.
    if (m_phase != MatchPhase::Play) {
        return Result<>::Fail(m_phase == MatchPhase::Arrange ? "not every seat is ready"
                                                             : "no trick is being played");
    }
    if (seat != ToPlay()) {
        return Result<>::Fail("the " + Name(seat) + " seat plays out of turn (the " +
                              Name(ToPlay()) + " seat is to play)");
    }
    return {};
}

Result<> MatchState::PlayNext(Seat seat) {
    if (Result<> r = CheckTurn(seat); !r)
        return r;
    // The front of the playing order: always held, always the size of the set.
    SeatCards& s = m_seats[Index(seat)];
    const auto n = static_cast<std::uint8_t>(SetSize());
    // The whole set is looked through before a card moves, so a nullptr in third place does not
    // leave two cards on the table.
    if (std::find(s.hand.cards.begin(), s.hand.cards.begin() + n, nullptr) !=
        s.hand.cards.begin() + n) {
        return Result<>::Fail("the next set of the " + Name(seat) + " seat is face down here");
    }
    for (std::uint8_t i = 0; i < n; ++i)
        s.table.push(s.hand.cards[i]);
    // Closes the gap at the front: after a set of 3 from 13 cards, slots 3 to 12 move to 0 to 9
    // and the size becomes 10. Copying forwards is right here because the target lies before the
    // source.
    std::copy(s.hand.cards.begin() + n, s.hand.cards.begin() + s.hand.size, s.hand.cards.begin());
    s.hand.size = static_cast<std::uint8_t>(s.hand.size - n);
    if (++m_turn == kSeatCount)
        m_phase = MatchPhase::Trick;
    CheckAfterStep();
    return {};
}

Result<> MatchState::PlaySet(Seat seat, std::span<const Card* const> cards) {
    if (Result<> r = CheckTurn(seat); !r)
        return r;
    // Besides keeping the rule, this bounds the copy into the four-card array below.
    if (static_cast<int>(cards.size()) != SetSize()) {
        return Result<>::Fail("a set of " + std::to_string(cards.size()) + " cards, " +
                              std::to_string(SetSize()) + " expected");
    }
    SeatCards& s = m_seats[Index(seat)];
    // Checked first, applied after: a refused set leaves the hand as it was.
    if (Result<> r = CheckHeld(seat, cards, Use::Played); !r)
        return r;
    // The set may be a view into the hand itself: copy it before the hand closes up.
    std::array<const Card*, 4> set{};
    std::copy(cards.begin(), cards.end(), set.begin());
    for (size_t i = 0; i < cards.size(); ++i) {
        auto* end = s.hand.cards.begin() + s.hand.size;
        auto* at = std::find(s.hand.cards.begin(), end, set[i]);
        // CheckHeld let through no more unknown cards than there are nullptrs, so this second
        // search finds one.
        if (at == end)  // one of the seat's face-down cards, known from now on
            at = std::find(s.hand.cards.begin(), end, nullptr);
        // Shifts the later cards down by one and keeps their order, which PlayNext relies on for
        // the sets still to come.
        std::move(at + 1, end, at);
        --s.hand.size;
        s.table.push(set[i]);
    }
    if (++m_turn == kSeatCount)
        m_phase = MatchPhase::Trick;
    CheckAfterStep();
    return {};
}

Result<Seat> MatchState::TakeTrick(std::array<int, kSeatCount>* values) {
    if (m_phase != MatchPhase::Trick)
        return Result<Seat>::Fail("the trick is not complete");
    Seat winner = kTrickTieOrder[0];
    // Starting below zero lets a set worth 0 win. Only a strictly greater value replaces the best,
    // so with values 5, 9, 9, 2 in tie order the second seat takes the trick.
    int best = -1;
    for (Seat seat : kTrickTieOrder) {
        const int value = SetValue(m_seats[Index(seat)].table.view());
        if (values)
            (*values)[Index(seat)] = value;
        if (value > best) {
            best = value;
            winner = seat;
        }
    }
    SeatCards& w = m_seats[Index(winner)];
    // The winner's own table is emptied into its pile as well, so the four tables are clear for
    // the next trick.
    for (Seat seat : kTrickTieOrder) {
        SeatCards& s = m_seats[Index(seat)];
        for (const Card* c : s.table.view())
            w.pile.push(c);
        s.table.clear();
    }
    m_leader = winner;
    // Reset together with the leader, since ToPlay counts from the leader by m_turn: the winner is
    // due next.
    m_turn = 0;
    ++m_tricks;
    m_phase = m_tricks == 4 ? MatchPhase::HandOver : MatchPhase::Play;
    CheckAfterStep();
    return winner;
}

Result<> MatchState::EndHand() {
    if (m_phase != MatchPhase::HandOver)
        return Result<>::Fail("the hand is not played out");
    // Still the index of the hand being closed, so the counter may go up only after the points are
    // stored. The 19 entries suffice: 18 hands give 3960 points, at worst 990 a seat, and a 19th
    // lifts the best total to at least 1045.
    SeatTotals& points = m_handPoints[m_handsPlayed];
    for (Seat seat : kPlayOrder) {
        SeatCards& s = m_seats[Index(seat)];
        points[Index(seat)] = PointsOf(s.pile.view());
        m_totals[Index(seat)] += points[Index(seat)];
        s.pile.clear();
        s.ready = false;
    }
    ++m_handsPlayed;
    m_leader = HandLeader(m_handsPlayed);
    m_turn = 0;
    m_tricks = 0;
    // Tested once the four seats have their points, so more than one may pass the target in the
    // same hand; Ranking then sorts them out.
    m_phase = ReachedTarget(m_totals) ? MatchPhase::Over : MatchPhase::Deal;
    CheckAfterStep();
    return {};
}

// Counts the piles only: a set on the table adds nothing until TakeTrick moves it, and after
// EndHand the result is zero for each seat.
SeatTotals MatchState::PointsThisHand() const {
    SeatTotals out{};
    for (Seat seat : kPlayOrder)
        out[Index(seat)] = PointsOf(m_seats[Index(seat)].pile.view());
    return out;
}

std::string MatchState::Fault() const {
    // Cards: each pack card once while a hand is dealt, none between hands.
    std::array<int, 52> count{};
    int held = 0;
    for (const SeatCards& s : m_seats) {
        for (auto row : {s.hand.view(), s.table.view(), s.pile.view()}) {
            for (const Card* c : row) {
                // Comparing the data pointers tells whether this row is the hand. A nullptr on a
                // table or in a pile remains a fault even after a face-down deal.
                if (!c && m_faceDown && row.data() == s.hand.view().data()) {
                    ++held;  // face down: a card not seen here
                    continue;
                }
                const int i = PackIndex(c);
                if (i < 0)
                    return "a card that is not of the pack";
                if (++count[static_cast<size_t>(i)] > 1)
                    return "the card " + Code(c) + " lies twice";
                ++held;
            }
        }
    }
    const bool dealt = m_phase != MatchPhase::Deal && m_phase != MatchPhase::Over;
    if (dealt && held != 52)
        return std::to_string(held) + " cards on the table, 52 expected";
    if (!dealt && held != 0)
        return "cards left between hands";
    // Has to come before the checks below, which use these counts to work out sizes and to index
    // m_handPoints.
    if (m_turn > kSeatCount || m_tricks > 4 || m_handsPlayed > kMaxHands)
        return "turn, trick or hand count out of range";
    const Seat handLeader = HandLeader(m_handsPlayed);
    // The rotation names the leader only at the start of a hand; after a trick its winner leads.
    const bool handStart = m_tricks == 0 && m_turn == 0 && m_phase != MatchPhase::Over;
    if (handStart && m_leader != handLeader) {
        return "hand " + std::to_string(m_handsPlayed + 1) + " is not led by the " +
               Name(handLeader) + " seat";
    }

    // Sizes: every seat has played the sets of the tricks taken, and those that have played in
    // the current trick one more.
    if (dealt) {
        for (std::uint8_t k = 0; k < kSeatCount; ++k) {
            const Seat seat = PlayAfter(m_leader, k);
            const SeatCards& s = m_seats[Index(seat)];
            const bool played = k < m_turn;
            const int onTable = played ? SetSizeOf(m_tricks) : 0;
            // With 1 trick taken and 2 sets down, the first two seats from the leader show 3 cards
            // and hold 13 - 3 - 3 = 7, while the other two show none and hold 10.
            const int inHand = kHandSize - PlayedAfter(m_tricks) - onTable;
            if (s.table.size != onTable || s.hand.size != inHand) {
                return "the " + Name(seat) + " seat holds " + std::to_string(s.hand.size) +
                       " cards and shows " + std::to_string(s.table.size) + " on the table";
            }
            if (m_phase != MatchPhase::Arrange && !s.ready)
                return "the " + Name(seat) + " seat plays without an arrangement";
        }
        // Comparing the two conditions for equality covers both directions: a Trick phase with
        // fewer than four sets, and four sets in another phase.
        if ((m_phase == MatchPhase::Trick) != (m_turn == kSeatCount))
            return "the trick phase does not match the turn";
        if ((m_phase == MatchPhase::HandOver) != (m_tricks == 4))
            return "the hand-over phase does not match the tricks taken";
    }

    // Points: 220 a closed hand, totals the sums, the match over exactly at the target.
    SeatTotals sums{};
    for (int h = 0; h < m_handsPlayed; ++h) {
        int hand = 0;
        for (size_t i = 0; i < kSeatCount; ++i) {
            hand += m_handPoints[static_cast<size_t>(h)][i];
            sums[i] += m_handPoints[static_cast<size_t>(h)][i];
        }
        if (hand != kPointsPerHand)
            return "hand " + std::to_string(h + 1) + " gives " + std::to_string(hand) + " points";
        // Leaves out the last closed hand, which may reach the target; the phase check at the end
        // covers that one.
        if (h + 1 < m_handsPlayed && ReachedTarget(sums))
            return "the match went on after a total reached the target";
    }
    for (int h = m_handsPlayed; h < kMaxHands; ++h) {
        if (m_handPoints[static_cast<size_t>(h)] != SeatTotals{})
            return "points recorded for a hand not played";
    }
    if (sums != m_totals)
        return "the totals are not the sums of the hands";
    // Also works both ways: a match marked over below the target is as much a fault as one still
    // running at 1000.
    if ((m_phase == MatchPhase::Over) != ReachedTarget(m_totals))
        return "the match end does not follow the totals";
    return {};
}

}  // namespace fs
