// The automatic arrangement of a hand (ArrangeHand and its finders).
//
// The finders are written once, as templates that append their groups to a list of type List
// (the public finders use CardList); composed, they define the arrangement. A hand of distinct
// faces (every hand of a match) is arranged by `PositionArrangement` below, which gives the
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
// Each finder below is the template finder of the same name, step for step, on positions; the
// finders that go suit by suit work on each suit's ranks, which a hand of distinct faces holds
// once each.

constexpr std::size_t kMaxPositions = 64;
using Mask = std::uint64_t;

constexpr Mask Bit(std::size_t p) {
    return Mask{1} << p;
}

// Ranks as bits (bit r for rank r), such as the ranks of one suit: a hand of distinct faces
// holds each at most once.
using RankMask = std::uint16_t;

constexpr RankMask RankBit(std::size_t rank) {
    return static_cast<RankMask>(1u << rank);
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
    // `hand`: at most kMaxPositions cards. Fits() tells whether it is one this arrangement
    // takes: cards of distinct faces (so no record twice either), each of a suit and a rank.
    explicit PositionArrangement(CardSpan hand) : m_hand(hand) {
        assert(hand.size() <= kMaxPositions);
        std::array<std::size_t, 16> start{};  // where each rank begins in byRank
        for (std::size_t p = 0; p < hand.size(); ++p) {
            const int suit = hand[p]->Suit();
            const int rank = hand[p]->Rank();
            if (suit < 0 || suit > 3 || rank < 2 || rank > 14)
                return;
            const auto face = static_cast<Place>(16 * suit + rank);
            if (m_faces & Bit(face))
                return;
            m_rank[p] = static_cast<Place>(rank);
            m_face[p] = face;
            m_faces |= Bit(face);
            m_placeOf[face] = static_cast<Place>(p);
            ++start[m_rank[p]];
        }
        m_fits = true;
        std::size_t before = 0;  // the cards of higher ranks
        for (int r = 14; r >= 0; --r) {
            const std::size_t count = start[static_cast<std::size_t>(r)];
            start[static_cast<std::size_t>(r)] = before;
            before += count;
        }
        for (std::size_t p = 0; p < hand.size(); ++p)
            m_byRank.at[start[m_rank[p]]++] = static_cast<Place>(p);
        m_byRank.size = hand.size();
        m_left = hand.size() == kMaxPositions ? ~Mask{0} : Bit(hand.size()) - 1;
    }

    bool Fits() const { return m_fits; }

    // Writes the arrangement into `out` (room for the hand's cards) of a hand that fits.
    template <bool kLogged>
    void Arrange(std::span<const Card*> out) {
        assert(m_fits && out.size() == m_hand.size());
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
                    Run();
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
            for (std::size_t i = from; i < m_out.size; ++i) {
                const Place p = m_out.at[i];
                m_left &= ~Bit(p);
                m_faces &= ~Bit(m_face[p]);
            }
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
    // The ranks left of a suit, and the position of the card of a suit and rank the hand holds.
    RankMask RanksOf(std::size_t suit) const {
        return static_cast<RankMask>(m_faces >> (16 * suit));
    }
    Place PlaceOf(std::size_t suit, int rank) const {
        return m_placeOf[16 * suit + static_cast<std::size_t>(rank)];
    }
    // How many cards of rank `rank` are left, and their positions.
    int CountOfRank(int rank) const {
        // A bit at the rank of each suit; the product adds the four up in its top field (not
        // std::popcount, which the processors the game is built for may lack).
        constexpr Mask kEverySuit = 0x0001000100010001;
        return static_cast<int>((((m_faces >> rank) & kEverySuit) * kEverySuit) >> 48);
    }
    Mask PlacesOfRank(int rank) const {
        Mask places = 0;
        for (std::size_t suit = 0; suit < 4; ++suit) {
            if (RanksOf(suit) & RankBit(static_cast<std::size_t>(rank)))
                places |= Bit(PlaceOf(suit, rank));
        }
        return places;
    }
    // The cards left in stable rank order, highest first.
    Positions RankOrder() const {
        Positions out;
        Keep(m_byRank, m_left, out);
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

    // Runs of three consecutive ranks among adjacent cards of the cards left in rank order,
    // highest first. There the cards of a rank lie together, in input order, so three adjacent
    // cards make a run only as the last card of a rank r, the one card of rank r - 1 and the
    // first card of rank r - 2; the scan goes on after that first card, at the rest of its rank.
    // It is a walk down the ranks on their counts.
    void Run() {
        int taken = 0;  // cards of rank r gone into the run before
        for (int r = 14; r >= 4;) {
            if (CountOfRank(r) - taken >= 1 && CountOfRank(r - 1) == 1 && CountOfRank(r - 2) >= 1) {
                m_out.push(static_cast<std::size_t>(std::bit_width(PlacesOfRank(r)) - 1));
                m_out.push(static_cast<std::size_t>(std::countr_zero(PlacesOfRank(r - 1))));
                m_out.push(static_cast<std::size_t>(std::countr_zero(PlacesOfRank(r - 2))));
                taken = 1;
                r -= 2;
            } else {
                taken = 0;
                r -= 1;
            }
        }
    }

    // Runs of each suit. A suit holds each rank once, so its stable rank order is its ranks from
    // the highest down, and a run is three ranks in a row of its mask: the scan of Run on them.
    void ColorRun() {
        for (std::size_t suit = 0; suit < 4; ++suit) {
            RankMask ranks = RanksOf(suit);
            while (ranks) {
                const int top = std::bit_width(ranks) - 1;  // a rank, so 2 or more
                const RankMask three = static_cast<RankMask>(7u << (top - 2));
                if ((ranks & three) == three) {
                    for (int r = top; r > top - 3; --r)
                        m_out.push(PlaceOf(suit, r));
                    ranks &= static_cast<RankMask>(~three);
                } else {
                    ranks &= static_cast<RankMask>(~RankBit(static_cast<std::size_t>(top)));
                }
            }
        }
    }

    // Colors: the best three highest cards of a suit, the earlier suit on a tie, until no suit
    // has three.
    // (A suit's cards in rank order are its ranks from the highest down.)
    template <bool kLogged>
    void Color() {
        const std::size_t from = m_out.size;
        std::array<RankMask, 4> suits{RanksOf(0), RanksOf(1), RanksOf(2), RanksOf(3)};
        for (;;) {
            std::size_t best = suits.size();
            int bestValue = 0;
            std::array<int, 3> bestRanks{};
            for (std::size_t s = 0; s < suits.size(); ++s) {
                RankMask below = suits[s];
                below &= static_cast<RankMask>(below - 1);
                below &= static_cast<RankMask>(below - 1);
                if (below == 0)
                    continue;  // fewer than three
                std::array<int, 3> top{};
                RankMask ranks = suits[s];
                for (int& r : top) {
                    r = std::bit_width(ranks) - 1;
                    ranks &= static_cast<RankMask>(~RankBit(static_cast<std::size_t>(r)));
                }
                const int value = 100 * top[0] + 50 * top[1] + top[2];
                if (best == suits.size() || value > bestValue) {
                    best = s;
                    bestValue = value;
                    bestRanks = top;
                }
            }
            if (best == suits.size())
                break;
            for (int r : bestRanks) {
                m_out.push(PlaceOf(best, r));
                suits[best] &= static_cast<RankMask>(~RankBit(static_cast<std::size_t>(r)));
            }
        }
        if constexpr (kLogged)
            Log::Debug("FindColor ", m_out.size - from);
    }

    // Pairs in rank order, each followed by the highest card left.
    // The scan goes on where the template's does in its shortened list: that list lost the pair
    // and the highest card (before the pair, or the card after it when the pair led), so its next
    // index holds the fourth card after the pair's first as the list stood.
    void Pair() {
        const Positions sorted = RankOrder();
        const std::size_t n = sorted.size;
        Mask alive = n == kMaxPositions ? ~Mask{0} : Bit(n) - 1;  // indices into sorted
        // The index of the first card left after index `i`; n when none is.
        auto after = [&alive, n](std::size_t i) {
            const Mask later = i + 1 >= kMaxPositions ? 0 : alive & ~(Bit(i + 1) - 1);
            return later ? static_cast<std::size_t>(std::countr_zero(later)) : n;
        };
        std::size_t at = 0;
        std::size_t next = after(at);
        while (next < n) {
            if (m_rank[sorted.at[at]] != m_rank[sorted.at[next]]) {
                at = next;
                next = after(next);
                continue;
            }
            const std::size_t resume = after(after(after(next)));
            m_out.push(sorted.at[at]);
            m_out.push(sorted.at[next]);
            alive &= ~(Bit(at) | Bit(next));
            if (alive) {
                const auto highest = static_cast<std::size_t>(std::countr_zero(alive));
                m_out.push(sorted.at[highest]);
                alive &= ~Bit(highest);
            }
            at = resume;
            next = at < n ? after(at) : n;
        }
    }

    void Indi() {
        const Positions sorted = RankOrder();
        for (std::size_t i = 0; i < sorted.size; ++i)
            m_out.push(sorted.at[i]);
    }

    CardSpan m_hand;
    std::array<Place, kMaxPositions> m_rank;
    std::array<Place, kMaxPositions> m_face;  // 16 * suit + rank
    Positions m_byRank;                       // every position, in stable rank order
    std::array<Place, 64> m_placeOf;          // the position of each face of the hand
    Mask m_left = 0;
    Mask m_faces = 0;  // the faces left
    bool m_fits = false;
    Positions m_out;
};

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
    if constexpr (kLogged) {
        if (!Log::Enabled(LogLevel::Error))  // no line of either level is written
            return ArrangeList<false>(unsorted);
    }
    if (unsorted.size() <= kMaxPositions) {
        PositionArrangement positions(unsorted);
        if (positions.Fits()) {
            CardList arranged(unsorted.size());
            positions.Arrange<kLogged>(arranged);
            return arranged;
        }
    }
    if (unsorted.size() <= 52)
        return Arrange<HandList, kLogged>(unsorted);
    return Arrange<CardList, kLogged>(unsorted);
}

template <bool kLogged>
std::size_t ArrangeInto(CardSpan unsorted, std::span<const Card*> out) {
    assert(out.size() >= unsorted.size());
    // With no line of either level written (the levels rise from Debug to Error), the logged
    // arrangement is the quiet one.
    if constexpr (kLogged) {
        if (!Log::Enabled(LogLevel::Error))
            return ArrangeInto<false>(unsorted, out);
    }
    if (unsorted.size() <= kMaxPositions) {
        PositionArrangement positions(unsorted);
        if (positions.Fits()) {
            positions.Arrange<kLogged>(out.first(unsorted.size()));
            return unsorted.size();
        }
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
