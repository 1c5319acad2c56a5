// The automatic arrangement of a hand (ArrangeHand and its finders).
//
// The finders are written once, as templates that append their groups to a list of type List
// (the public finders use CardList); composed, they define the arrangement. A hand of distinct
// records (every hand of a match) is arranged by `PositionArrangement` below, which gives the
// same result on the hand's positions without copying, sorting or searching lists. The finders
// that write log lines, and the arrangement itself, take `kLogged`: the quiet form writes none.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/engine/Log.h"
#include "rules/Arrangement.h"

namespace fs {

namespace {

using CardSpan = std::span<const Card* const>;

// A list of at most N cards kept in place (no heap).
template <std::size_t N>
class FixedCardList {
  public:
    void push_back(const Card* card) {
        assert(m_size < N);
        m_cards[m_size++] = card;
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Card* operator[](std::size_t i) const { return m_cards[i]; }
    const Card** data() { return m_cards.data(); }
    const Card* const* data() const { return m_cards.data(); }
    const Card** begin() { return data(); }
    const Card** end() { return data() + m_size; }
    const Card* const* begin() const { return data(); }
    const Card* const* end() const { return data() + m_size; }
    const Card** erase(const Card** first, const Card** last) {
        std::move(last, end(), first);
        m_size -= static_cast<std::size_t>(last - first);
        return first;
    }

  private:
    std::array<const Card*, N> m_cards;
    std::size_t m_size = 0;
};

// Room for every card of the pack; longer inputs (a record given more than once) fall back to
// CardList.
using HandList = FixedCardList<52>;

bool Holds(CardSpan list, const Card* card) {
    return std::find(list.begin(), list.end(), card) != list.end();
}

template <class List>
void Append(List& out, CardSpan cards) {
    for (const Card* c : cards)
        out.push_back(c);
}

// Removes from `list` every card that `cards` holds.
template <class List>
void RemoveHeld(List& list, CardSpan cards) {
    if (cards.empty())
        return;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [cards](const Card* c) { return Holds(cards, c); }),
               list.end());
}

// The cards of `out` from index `from` on: the part a finder has appended.
template <class List>
CardSpan Since(const List& out, std::size_t from) {
    return CardSpan(out).subspan(from);
}

template <class List>
void IndiInto(CardSpan list, List& out) {
    std::size_t from = out.size();
    Append(out, list);
    SortByRank(std::span<const Card*>(out).subspan(from));
}

template <class List>
void DivideInto(CardSpan list, CardType type, List& out) {
    for (const Card* c : list) {
        if (c->m_cardType == type)
            out.push_back(c);
    }
}

// The lists of `Divide` for the four suits, clubs, diamonds, hearts, spades, in one pass.
template <class List>
void SplitBySuit(CardSpan list, std::array<List, 4>& suits) {
    for (const Card* c : list) {
        assert(c->Suit() >= 0 && c->Suit() < 4);
        suits[static_cast<std::size_t>(c->Suit())].push_back(c);
    }
}

template <class List, bool kLogged = true>
void TroyInto(CardSpan list, List& out) {
    std::size_t from = out.size();
    // An anchor whose rank the list holds fewer than three times can start no troy.
    std::array<int, 15> ofRank{};
    for (const Card* c : list) {
        assert(c->Rank() >= 2 && c->Rank() <= 14);
        ++ofRank[static_cast<std::size_t>(c->Rank())];
    }
    for (const Card* anchor : list) {
        if (Holds(Since(out, from), anchor)) {
            if constexpr (kLogged)
                Log::Error("ERRR Contains");
            continue;
        }
        if (ofRank[static_cast<std::size_t>(anchor->Rank())] < 3)
            continue;
        std::array<const Card*, 3> group{anchor};
        std::size_t count = 1;
        for (const Card* c : list) {
            if (c == anchor || Holds(Since(out, from), c))
                continue;
            if (c->m_cardNumber != anchor->m_cardNumber)
                continue;
            group[count++] = c;
            if (count == 3) {
                Append(out, group);
                break;
            }
        }
    }
    if constexpr (kLogged)
        Log::Debug("troy ", out.size() - from);
}

template <class List>
void RunInto(CardSpan list, List& out) {
    if (list.size() < 3)
        return;
    List sorted;
    IndiInto(list, sorted);
    for (std::size_t i = 0; i + 2 < sorted.size();) {
        int r0 = sorted[i]->Rank();
        int r1 = sorted[i + 1]->Rank();
        int r2 = sorted[i + 2]->Rank();
        if (r0 - 1 == r1 && r1 - 1 == r2) {
            Append(out, Since(sorted, i).first(3));
            i += 3;
        } else {
            ++i;
        }
    }
}

template <class List>
void ColorRunInto(CardSpan list, List& out) {
    std::array<List, 4> suits;
    SplitBySuit(list, suits);
    for (const List& cards : suits)
        RunInto(cards, out);
}

template <class List, bool kLogged = true>
void ColorInto(CardSpan list, List& out) {
    std::size_t from = out.size();
    std::array<List, 4> suits;
    SplitBySuit(list, suits);
    for (List& cards : suits)
        SortByRank(std::span<const Card*>(cards));
    for (;;) {
        // The best suit by the value of its three highest cards; the earlier suit on a tie.
        std::size_t best = suits.size();
        int bestValue = 0;
        for (std::size_t s = 0; s < suits.size(); ++s) {
            const List& cards = suits[s];
            if (cards.size() < 3)
                continue;
            int value = 100 * cards[0]->Rank() + 50 * cards[1]->Rank() + cards[2]->Rank();
            if (best == suits.size() || value > bestValue) {
                best = s;
                bestValue = value;
            }
        }
        if (best == suits.size())
            break;
        Append(out, CardSpan(suits[best]).first(3));
        // A card lies in the list of its own suit only.
        RemoveHeld(suits[best], Since(out, from));
    }
    if constexpr (kLogged)
        Log::Debug("FindColor ", out.size() - from);
}

template <class List>
void PairInto(CardSpan list, List& out) {
    List sorted;
    IndiInto(list, sorted);
    // After a pair the scan goes on at the next index of the shortened list.
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (sorted[i]->m_cardNumber != sorted[i + 1]->m_cardNumber)
            continue;
        out.push_back(sorted[i]);
        out.push_back(sorted[i + 1]);
        sorted.erase(sorted.begin() + i, sorted.begin() + i + 2);
        // The highest card left completes the group; with none left the pair stands alone.
        if (!sorted.empty()) {
            out.push_back(sorted[0]);
            sorted.erase(sorted.begin(), sorted.begin() + 1);
        }
    }
}

template <class List, bool kLogged>
CardList Arrange(CardSpan unsorted) {
    using Finder = void (*)(CardSpan, List&);
    static constexpr std::array<Finder, 6> kFinders{
        TroyInto<List, kLogged>,  ColorRunInto<List>, RunInto<List>,
        ColorInto<List, kLogged>, PairInto<List>,     IndiInto<List>};
    List working;
    Append(working, unsorted);
    List arranged;
    for (std::size_t n = 0; n < kFinders.size(); ++n) {
        std::size_t from = arranged.size();
        kFinders[n](working, arranged);
        // Cards arranged by earlier finders have left the working list already.
        RemoveHeld(working, Since(arranged, from));
        if constexpr (kLogged)
            Log::Debug("SORT ", n + 1, " ", arranged.size(), " ", working.size());
    }
    if constexpr (kLogged) {
        if (!working.empty() || arranged.size() != 13)
            Log::Error("GetSortedCards HATALI!! un", working.size(), " sor:", arranged.size());
    }
    return CardList(arranged.begin(), arranged.end());
}

// --- The arrangement on positions ---
//
// Every finder of the arrangement works on the cards the earlier finders left, in input order,
// and most of them first put those cards in stable rank order. When no record is given twice,
// a card is its position in the input, the cards left are a mask of positions, and the stable
// rank order of any cards left is the hand's one rank order (`byRank`) with the others skipped.
// Each finder below is the template finder of the same name, step for step, on positions.

constexpr std::size_t kMaxPositions = 64;
using Mask = std::uint64_t;

constexpr Mask Bit(std::size_t p) {
    return Mask{1} << p;
}

// A position, and a rank. (Not a byte: a store of a byte may alias anything, and the compiler
// would then keep no count of the lists below in a register.)
using Place = std::uint16_t;

// Positions in some order, kept in place (one slot more than a hand can fill, for the
// branch-free compaction of Keep).
struct Positions {
    std::array<Place, kMaxPositions + 1> at;
    std::size_t size = 0;
    void push(std::size_t p) { at[size++] = static_cast<Place>(p); }
};

class PositionArrangement {
  public:
    // `hand`: at most kMaxPositions distinct records.
    explicit PositionArrangement(CardSpan hand) : m_hand(hand) {
        assert(hand.size() <= kMaxPositions);
        std::array<std::size_t, 16> start{};  // where each rank begins in byRank
        std::array<Mask, 4> ofSuit{};
        for (std::size_t p = 0; p < hand.size(); ++p) {
            assert(hand[p]->Rank() >= 2 && hand[p]->Rank() <= 14);
            m_rank[p] = static_cast<Place>(hand[p]->Rank());
            assert(hand[p]->Suit() >= 0 && hand[p]->Suit() < 4);
            ofSuit[static_cast<std::size_t>(hand[p]->Suit())] |= Bit(p);
            ++start[m_rank[p]];
        }
        std::size_t before = 0;  // the cards of higher ranks
        for (int r = 14; r >= 0; --r) {
            const std::size_t count = start[static_cast<std::size_t>(r)];
            start[static_cast<std::size_t>(r)] = before;
            before += count;
        }
        for (std::size_t p = 0; p < hand.size(); ++p)
            m_byRank.at[start[m_rank[p]]++] = static_cast<Place>(p);
        m_byRank.size = hand.size();
        for (std::size_t suit = 0; suit < m_suitByRank.size(); ++suit)
            Keep(m_byRank, ofSuit[suit], m_suitByRank[suit]);
        m_left = hand.size() == kMaxPositions ? ~Mask{0} : Bit(hand.size()) - 1;
    }

    // Writes the arrangement into `out` (room for the hand's cards).
    template <bool kLogged>
    void Arrange(std::span<const Card*> out) {
        assert(out.size() == m_hand.size());
        for (int n = 0; n < 6; ++n) {
            const std::size_t from = m_out.size;
            switch (n) {
                case 0:
                    Troy<kLogged>();
                    break;
                case 1:
                    ColorRun();
                    break;
                case 2:
                    Run(RankOrder());
                    break;
                case 3:
                    Color<kLogged>();
                    break;
                case 4:
                    Pair();
                    break;
                default:
                    Indi();
                    break;
            }
            for (std::size_t i = from; i < m_out.size; ++i)
                m_left &= ~Bit(m_out.at[i]);
            if constexpr (kLogged)
                Log::Debug("SORT ", n + 1, " ", m_out.size, " ", m_hand.size() - m_out.size);
        }
        if constexpr (kLogged) {
            if (m_left != 0 || m_out.size != 13) {
                Log::Error("GetSortedCards HATALI!! un", m_hand.size() - m_out.size,
                           " sor:", m_out.size);
            }
        }
        assert(m_out.size == out.size());
        for (std::size_t i = 0; i < m_out.size; ++i)
            out[i] = m_hand[m_out.at[i]];
    }

  private:
    // The positions of `list` that `cards` holds, in the order of `list`. Every position is
    // written and only those of `cards` are kept: which ones they are is as good as random, and
    // a branch on it would be mispredicted about every other card.
    // They are written into `out` itself: a copy of the list afterwards would read it back in
    // wider pieces than it was written, which the processor cannot forward from its stores.
    static void Keep(const Positions& list, Mask cards, Positions& out) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < list.size; ++i) {
            const Place p = list.at[i];
            out.at[n] = p;
            n += (cards >> p) & 1;
        }
        out.size = n;
    }
    // The cards left in stable rank order, highest first; those of one suit.
    Positions RankOrder() const {
        Positions out;
        Keep(m_byRank, m_left, out);
        return out;
    }
    Positions RankOrder(std::size_t suit) const {
        Positions out;
        Keep(m_suitByRank[suit], m_left, out);
        return out;
    }

    // Troys: for each anchor in input order, the first three cards of its rank.
    template <bool kLogged>
    void Troy() {
        const std::size_t from = m_out.size;
        std::array<int, 15> ofRank{};
        for (Mask m = m_left; m; m &= m - 1)
            ++ofRank[m_rank[std::countr_zero(m)]];
        Mask grouped = 0;
        for (Mask a = m_left; a; a &= a - 1) {
            const auto anchor = static_cast<std::size_t>(std::countr_zero(a));
            if (grouped & Bit(anchor)) {
                if constexpr (kLogged)
                    Log::Error("ERRR Contains");
                continue;
            }
            if (ofRank[m_rank[anchor]] < 3)
                continue;
            std::array<std::size_t, 3> group{anchor};
            std::size_t count = 1;
            for (Mask c = m_left & ~grouped & ~Bit(anchor); c; c &= c - 1) {
                const auto p = static_cast<std::size_t>(std::countr_zero(c));
                if (m_rank[p] != m_rank[anchor])
                    continue;
                group[count++] = p;
                if (count == 3) {
                    for (std::size_t g : group) {
                        m_out.push(g);
                        grouped |= Bit(g);
                    }
                    break;
                }
            }
        }
        if constexpr (kLogged)
            Log::Debug("troy ", m_out.size - from);
    }

    // Runs of three consecutive ranks among adjacent cards of `sorted`, highest first.
    void Run(const Positions& sorted) {
        if (sorted.size < 3)
            return;
        for (std::size_t i = 0; i + 2 < sorted.size;) {
            const int r0 = m_rank[sorted.at[i]];
            const int r1 = m_rank[sorted.at[i + 1]];
            const int r2 = m_rank[sorted.at[i + 2]];
            if (r0 - 1 == r1 && r1 - 1 == r2) {
                for (std::size_t k = i; k < i + 3; ++k)
                    m_out.push(sorted.at[k]);
                i += 3;
            } else {
                ++i;
            }
        }
    }

    void ColorRun() {
        for (int suit = 0; suit < 4; ++suit)
            Run(RankOrder(static_cast<std::size_t>(suit)));
    }

    // Colors: the best three highest cards of a suit, the earlier suit on a tie, until no suit
    // has three.
    template <bool kLogged>
    void Color() {
        const std::size_t from = m_out.size;
        std::array<Positions, 4> suits;
        std::array<std::size_t, 4> first{};  // the suit's cards before it are taken
        for (std::size_t s = 0; s < suits.size(); ++s)
            Keep(m_suitByRank[s], m_left, suits[s]);
        for (;;) {
            std::size_t best = suits.size();
            int bestValue = 0;
            for (std::size_t s = 0; s < suits.size(); ++s) {
                if (suits[s].size - first[s] < 3)
                    continue;
                const Place* c = suits[s].at.data() + first[s];
                const int value = 100 * m_rank[c[0]] + 50 * m_rank[c[1]] + m_rank[c[2]];
                if (best == suits.size() || value > bestValue) {
                    best = s;
                    bestValue = value;
                }
            }
            if (best == suits.size())
                break;
            for (std::size_t k = 0; k < 3; ++k)
                m_out.push(suits[best].at[first[best] + k]);
            first[best] += 3;
        }
        if constexpr (kLogged)
            Log::Debug("FindColor ", m_out.size - from);
    }

    // Pairs in rank order, each followed by the highest card left.
    void Pair() {
        Positions sorted = RankOrder();
        auto erase = [&sorted](std::size_t at, std::size_t n) {
            std::move(sorted.at.begin() + at + n, sorted.at.begin() + sorted.size,
                      sorted.at.begin() + at);
            sorted.size -= n;
        };
        for (std::size_t i = 0; i + 1 < sorted.size; ++i) {
            if (m_rank[sorted.at[i]] != m_rank[sorted.at[i + 1]])
                continue;
            m_out.push(sorted.at[i]);
            m_out.push(sorted.at[i + 1]);
            erase(i, 2);
            if (sorted.size > 0) {
                m_out.push(sorted.at[0]);
                erase(0, 1);
            }
        }
    }

    void Indi() {
        const Positions sorted = RankOrder();
        for (std::size_t i = 0; i < sorted.size; ++i)
            m_out.push(sorted.at[i]);
    }

    CardSpan m_hand;
    std::array<Place, kMaxPositions> m_rank;
    Positions m_byRank;                     // every position, in stable rank order
    std::array<Positions, 4> m_suitByRank;  // those of each suit
    Mask m_left = 0;
    Positions m_out;
};

// Whether `hand` holds few enough cards for a mask of positions and no face twice (so no record
// twice either).
bool DistinctAndFew(CardSpan hand) {
    if (hand.size() > kMaxPositions)
        return false;
    Mask faces = 0;
    for (const Card* c : hand) {
        const int suit = c->Suit();
        const int rank = c->Rank();
        if (suit < 0 || suit > 3 || rank < 2 || rank > 14)
            return false;
        const Mask face = Bit(static_cast<std::size_t>(13 * suit + rank - 2));
        if (faces & face)
            return false;
        faces |= face;
    }
    return true;
}

// Runs one finder into a new CardList.
CardList Collect(void (*finder)(CardSpan, CardList&), const CardList& list) {
    CardList out;
    finder(list, out);
    return out;
}

}  // namespace

namespace {

template <bool kLogged>
CardList ArrangeList(CardSpan unsorted) {
    if (DistinctAndFew(unsorted)) {
        CardList arranged(unsorted.size());
        PositionArrangement(unsorted).Arrange<kLogged>(arranged);
        return arranged;
    }
    if (unsorted.size() <= 52)
        return Arrange<HandList, kLogged>(unsorted);
    return Arrange<CardList, kLogged>(unsorted);
}

template <bool kLogged>
std::size_t ArrangeInto(CardSpan unsorted, std::span<const Card*> out) {
    assert(out.size() >= unsorted.size());
    if (DistinctAndFew(unsorted)) {
        PositionArrangement(unsorted).Arrange<kLogged>(out.first(unsorted.size()));
        return unsorted.size();
    }
    const CardList arranged = ArrangeList<kLogged>(unsorted);
    assert(arranged.size() <= out.size());
    std::copy(arranged.begin(), arranged.end(), out.begin());
    return arranged.size();
}

}  // namespace

CardList ArrangeHand(std::span<const Card* const> unsorted) {
    return ArrangeList<true>(unsorted);
}

CardList ArrangeHandQuietly(std::span<const Card* const> unsorted) {
    return ArrangeList<false>(unsorted);
}

std::size_t ArrangeHandInto(std::span<const Card* const> hand, std::span<const Card*> out) {
    return ArrangeInto<true>(hand, out);
}

std::size_t ArrangeHandQuietlyInto(std::span<const Card* const> hand, std::span<const Card*> out) {
    return ArrangeInto<false>(hand, out);
}

CardList FindTroy(const CardList& unsorted) {
    return Collect(TroyInto<CardList>, unsorted);
}

CardList FindColorRun(const CardList& unsorted) {
    return Collect(ColorRunInto<CardList>, unsorted);
}

CardList FindRun(const CardList& unsorted) {
    return Collect(RunInto<CardList>, unsorted);
}

CardList FindColor(const CardList& unsorted) {
    return Collect(ColorInto<CardList>, unsorted);
}

CardList FindPair(const CardList& unsorted) {
    return Collect(PairInto<CardList>, unsorted);
}

CardList FindIndi(const CardList& unsorted) {
    return Collect(IndiInto<CardList>, unsorted);
}

CardList Divide(const CardList& unsorted, CardType type) {
    CardList out;
    DivideInto(unsorted, type, out);
    return out;
}

}  // namespace fs
