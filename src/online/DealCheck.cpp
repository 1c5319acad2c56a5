/*
 * Builds a match journal as play goes on and checks each hand once its deal is revealed. Start
 * opens the journal, Commit appends a hand, and Dealt, Played and Rejoined fill in the last hand
 * until Reveal stores the order and secret and has the hand verified. After that the hand takes no
 * more cards. Refusals from Commit and Reveal are both returned and kept in a list that Start
 * empties.
 */
#include "online/DealCheck.h"

#include <utility>

namespace fs {

void DealCheck::Start(const std::string& matchId, const std::string& room, int ownSeat,
                      const std::array<protocol::JournalSeat, 4>& seats) {
    m_started = true;
    m_journal = protocol::MatchJournal{};
    m_journal.matchId = matchId;
    m_journal.room = room;
    m_journal.ownSeat = ownSeat;
    m_journal.seats = seats;
    m_failures.clear();
    m_away = false;
}

bool DealCheck::Resume(const protocol::MatchJournal& saved) {
    // Saved hands go only into an empty journal, so they can't replace hands committed since
    // Start.
    if (!m_started || saved.matchId != m_journal.matchId || saved.ownSeat != m_journal.ownSeat ||
        !m_journal.hands.empty())
        return false;
    m_journal.hands = saved.hands;
    return true;
}

int DealCheck::SeatOf(const std::string& userId) const {
    for (int s = 0; s < 4; ++s) {
        // Without the empty test, an empty id would match a seat stored with no user id.
        if (!userId.empty() && m_journal.seats[s].userId == userId)
            return s;
    }
    return -1;
}

protocol::JournalHand* DealCheck::Current() {
    // Points into the vector, so a later push_back in Commit may invalidate it.
    return m_journal.hands.empty() ? nullptr : &m_journal.hands.back();
}

std::optional<std::string> DealCheck::Failed(std::string why) {
    m_failures.push_back(why);
    return why;
}

std::optional<std::string> DealCheck::Commit(int hand, const std::string& commitment) {
    const std::string name = "hand " + std::to_string(hand) + ": ";
    if (!m_started)
        return Failed(name + "a commitment before the match began");
    for (const protocol::JournalHand& h : m_journal.hands) {
        if (h.hand == hand) {
            if (h.commitment == commitment)
                return std::nullopt;
            return Failed(name + "a second, different commitment to the deal");
        }
    }
    const int expected = m_journal.hands.empty() ? 1 : m_journal.hands.back().hand + 1;
    // With hand 3 last, 4 is due; after Away() 6 passes too, but a missing earlier number is still
    // refused. The exchange spends the allowance on this commitment even if nothing was skipped,
    // while a repeat that returned above leaves it unspent.
    const bool skipped = std::exchange(m_away, false) && hand > expected;
    if ((hand != expected && !skipped) || hand < 1)
        return Failed(name + "committed out of order (hand " + std::to_string(expected) +
                      " was due)");
    protocol::JournalHand h;
    h.hand = hand;
    h.commitment = commitment;
    m_journal.hands.push_back(std::move(h));
    return std::nullopt;
}

void DealCheck::Dealt(const std::vector<std::string>& codes) {
    if (protocol::JournalHand* h = Current(); h && !h->reveal)
        h->dealt = codes;
}

void DealCheck::Played(int seat, const std::vector<std::string>& codes) {
    if (seat < 0 || seat > 3)
        return;
    if (protocol::JournalHand* h = Current(); h && !h->reveal)
        h->sets.push_back({seat, codes});
}

void DealCheck::Rejoined(int hand, const std::vector<protocol::JournalSet>& sets,
                         const std::vector<std::string>& remaining) {
    protocol::JournalHand* h = Current();
    if (!h || h->hand != hand || h->reveal)
        return;
    h->sets = sets;
    if (!h->dealt.empty() || m_journal.ownSeat < 0)
        return;
    // Played cards have left the hand, so the deal is rebuilt from both parts: 10 cards held and
    // an own set of 3 give 13, not in dealt order.
    h->dealt = remaining;
    for (const protocol::JournalSet& set : sets) {
        if (set.seat == m_journal.ownSeat)
            h->dealt.insert(h->dealt.end(), set.cards.begin(), set.cards.end());
    }
}

std::optional<std::string> DealCheck::Reveal(int hand, const std::vector<std::string>& order,
                                             const std::string& secret) {
    const std::string name = "hand " + std::to_string(hand) + ": ";
    protocol::JournalHand* h = Current();
    if (!h || h->hand != hand)
        return Failed(name + "a reveal of a deal that was not committed");
    if (h->reveal)
        return Failed(name + "the deal was revealed twice");
    // Stored before the check, so a reveal that fails verification still counts: a second one is
    // refused and Unrevealed no longer lists the hand.
    h->reveal = protocol::JournalReveal{order, secret};
    if (auto bad = protocol::VerifyJournalHand(*h, m_journal.ownSeat))
        return Failed(name + *bad);
    return std::nullopt;
}

std::vector<int> DealCheck::Unrevealed(int hand) const {
    std::vector<int> out;
    for (const protocol::JournalHand& h : m_journal.hands) {
        if (h.hand <= hand && !h.reveal)
            out.push_back(h.hand);
    }
    return out;
}

void DealCheck::Ranked(const std::vector<protocol::JournalRank>& ranking) {
    m_journal.ranking = ranking;
}

}  // namespace fs
