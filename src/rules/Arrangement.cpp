// The automatic arrangement of a hand (ArrangeHand and its finders).
//
// Every finder is written once, as a template that appends its groups to a list of type List.
// The public finders use CardList; ArrangeHand uses FixedCardList, which keeps its cards in
// place, so that arranging a hand allocates nothing but its result. The finders that write log
// lines, and the arrangement itself, take `kLogged`: the quiet form writes none.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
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

// Runs one finder into a new CardList.
CardList Collect(void (*finder)(CardSpan, CardList&), const CardList& list) {
    CardList out;
    finder(list, out);
    return out;
}

}  // namespace

CardList ArrangeHand(std::span<const Card* const> unsorted) {
    if (unsorted.size() <= 52)
        return Arrange<HandList, true>(unsorted);
    return Arrange<CardList, true>(unsorted);
}

CardList ArrangeHandQuietly(std::span<const Card* const> unsorted) {
    if (unsorted.size() <= 52)
        return Arrange<HandList, false>(unsorted);
    return Arrange<CardList, false>(unsorted);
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
