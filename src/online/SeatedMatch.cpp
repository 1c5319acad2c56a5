// The match model of a seat taken back: the closed hands from the record (or the server's
// totals), then the hand under way as the seat may know it.
#include "online/SeatedMatch.h"

#include <algorithm>

#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/MatchSettlement.h"
#include "rules/RoomCalls.h"

namespace fs {

namespace {

using R = Result<MatchState>;

const Card* PackCard(const std::string& code) {
    std::optional<Card> face = CodeToCard(code);
    if (!face)
        return nullptr;
    for (const Card& c : CardContent::Pack()) {
        if (c.SameFace(*face))
            return &c;
    }
    return nullptr;
}

Result<CardList> PackCards(const std::vector<std::string>& codes) {
    CardList out;
    for (const std::string& code : codes) {
        const Card* c = PackCard(code);
        if (!c)
            return Result<CardList>::Fail("\"" + code + "\" is no card of the pack");
        out.push_back(c);
    }
    return out;
}

bool IsSeat(int seat) {
    return seat >= 0 && seat < static_cast<int>(kSeatCount);
}

// Closed hands 1 to `hands` whose totals are `totals`: hands 1 to `known` as `replayed` gives
// them, the rest shares of what that leaves (exact when one hand is left). The last hand first
// gives each seat at the target what keeps it below the target until then (the match went on
// to that hand); then every hand gives its 220 out in seat order from what each seat still has
// to get.
R SharedOut(int hands, const SeatTotals& totals, int known = 0,
            const MatchState* replayed = nullptr) {
    if (hands < 0 || hands > kMaxHands || known > hands || (known > 0 && !replayed))
        return R::Fail("no match has " + std::to_string(hands) + " hands");
    SeatTotals left = totals;
    for (size_t seat = 0; seat < kSeatCount && replayed; ++seat) {
        left[seat] -= replayed->Totals()[seat];
        if (left[seat] < 0)
            return R::Fail("the record gives a seat more than the server's total");
    }
    std::array<SeatTotals, kMaxHands> points{};
    for (int h = 1; h <= known; ++h)
        points[static_cast<size_t>(h - 1)] = replayed->HandPoints(h);
    auto give = [&](int h, size_t seat, int most, int& room) {
        const int share = std::clamp(std::min(left[seat], most), 0, room);
        points[static_cast<size_t>(h - 1)][seat] += share;
        left[seat] -= share;
        room -= share;
    };
    if (hands > known) {
        int room = kPointsPerHand;
        for (size_t seat = 0; seat < kSeatCount; ++seat)
            give(hands, seat, totals[seat] - (kTargetTotal - 1), room);
        for (size_t seat = 0; seat < kSeatCount; ++seat)
            give(hands, seat, kPointsPerHand, room);
    }
    for (int h = known + 1; h < hands; ++h) {
        int room = kPointsPerHand;
        for (size_t seat = 0; seat < kSeatCount; ++seat)
            give(h, seat, kPointsPerHand, room);
    }
    std::string text = "phase ";
    text += ReachedTarget(totals) ? "over" : "deal";
    text += "\nleader ";
    text += SeatName(HandLeader(static_cast<size_t>(hands)));
    text += "\nturn 0\ntricks 0\n";
    for (int h = 1; h <= hands; ++h) {
        text += "points " + std::to_string(h);
        for (int share : points[static_cast<size_t>(h - 1)])
            text += " " + std::to_string(share);
        text += "\n";
    }
    for (Seat seat : kPlayOrder) {
        text += "seat ";
        text += SeatName(seat);
        text += " waiting hand table pile\n";
    }
    return MatchState::FromText(text);
}

// The closed hands 1 to `hands` that give `totals`: all replayed from the record when it holds
// them and they do; else as many of the first as it holds, the rest shared out.
R ClosedHands(const protocol::MatchJournal& record, int hands, const SeatTotals& totals) {
    R all = ReplayRecord(record, hands);
    if (all && all->Totals() == totals)
        return all;
    for (int known = hands - 1; known > 0; --known) {
        R first = ReplayRecord(record, known);
        if (!first)
            continue;
        if (R shared = SharedOut(hands, totals, known, &*first))
            return shared;
    }
    return SharedOut(hands, totals);
}

// The hand under way on `before` (between hands): the seat's own cards in the open, the
// others' face down but for what they played, the sets played.
R TakeUpHand(const MatchState& before, const SeatState& state) {
    std::array<CardList, kSeatCount> hands;
    for (const protocol::JournalSet& set : state.sets) {
        Result<CardList> cards = PackCards(set.cards);
        if (!IsSeat(set.seat) || !cards)
            return R::Fail(cards ? "a set of no seat" : cards.error());
        CardList& row = hands[static_cast<size_t>(set.seat)];
        row.insert(row.end(), cards->begin(), cards->end());
    }
    Result<CardList> own = PackCards(state.remaining);
    if (!own)
        return R::Fail(own.error());
    CardList& ownRow = hands[static_cast<size_t>(state.ownSeat)];
    for (const Card* c : *own) {
        if (std::find(ownRow.begin(), ownRow.end(), c) == ownRow.end())
            ownRow.push_back(c);
    }
    for (CardList& row : hands) {
        if (row.size() > static_cast<size_t>(kHandSize))
            return R::Fail("a seat with more than 13 cards");
    }
    if (ownRow.size() != static_cast<size_t>(kHandSize))
        return R::Fail("the seat's own hand is not 13 cards");
    for (CardList& row : hands)
        row.resize(static_cast<size_t>(kHandSize), nullptr);
    MatchState m = before;
    if (Result<> dealt = m.DealSeen(hands); !dealt)
        return R::Fail(dealt.error());
    if (state.sets.empty()) {  // (once a set is played, every seat is ready)
        for (int seat : state.ready) {
            if (!IsSeat(seat))
                return R::Fail("a ready seat that is none of the four");
            const Seat s = kPlayOrder[static_cast<size_t>(seat)];
            if (Result<> arranged = m.Arrange(s, hands[Index(s)]); !arranged)
                return R::Fail(arranged.error());
        }
    }
    for (const protocol::JournalSet& set : state.sets) {
        if (Result<> played = FollowSet(m, set.seat, set.cards); !played)
            return R::Fail(played.error());
    }
    return m;
}

}  // namespace

Result<MatchState> ReplayRecord(const protocol::MatchJournal& record, int hands) {
    MatchState m;
    for (int h = 1; h <= hands; ++h) {
        auto it = std::find_if(record.hands.begin(), record.hands.end(),
                               [h](const protocol::JournalHand& j) { return j.hand == h; });
        const std::string name = "hand " + std::to_string(h) + ": ";
        if (it == record.hands.end() || it->sets.size() != 16)
            return R::Fail(name + "not every set of it is recorded");
        std::array<CardList, kSeatCount> dealt;
        for (const protocol::JournalSet& set : it->sets) {
            Result<CardList> cards = PackCards(set.cards);
            if (!IsSeat(set.seat) || !cards)
                return R::Fail(name + (cards ? "a set of no seat" : cards.error()));
            CardList& row = dealt[static_cast<size_t>(set.seat)];
            row.insert(row.end(), cards->begin(), cards->end());
        }
        Result<> step = m.Deal(dealt);
        for (Seat seat : kPlayOrder) {
            if (step)
                step = m.Arrange(seat, dealt[Index(seat)]);
        }
        for (const protocol::JournalSet& set : it->sets) {
            if (step)
                step = FollowSet(m, set.seat, set.cards);
        }
        if (step)
            step = CloseHand(m);
        if (!step)
            return R::Fail(name + step.error());
    }
    return m;
}

Result<MatchState> SeatedMatch(const protocol::MatchJournal& record, const SeatState& state) {
    if (!IsSeat(state.ownSeat))
        return R::Fail("the seat is none of the four");
    const bool inHand = !state.remaining.empty() || !state.sets.empty();
    const int closed = state.hand - (inHand ? 1 : 0);
    R before = ClosedHands(record, closed, state.totals);
    if (!before || !inHand)
        return before;
    if (before->Phase() != MatchPhase::Deal)
        return R::Fail("the match is over");
    return TakeUpHand(*before, state);
}

namespace {

// `match` brought to its next set: the seats still arranging are ready with their cards as held
// (a set is played once every seat is ready, and which of its cards a seat plays is the set's
// to say), and a full trick is taken.
Result<> ToNextSet(MatchState& next) {
    if (next.Phase() == MatchPhase::Arrange) {
        // A set is played once every seat is ready: the seats still arranging here are ready
        // with their cards as held (which of its cards a seat plays is the set's to say).
        for (Seat s : kPlayOrder) {
            const SeatCards& held = next.Cards(s);
            if (held.ready)
                continue;
            const CardList order(held.hand.view().begin(), held.hand.view().end());
            if (Result<> arranged = next.Arrange(s, order); !arranged)
                return arranged;
        }
    }
    if (next.Phase() == MatchPhase::Trick) {
        if (Result<Seat> taken = next.TakeTrick(); !taken)
            return Result<>::Fail(taken.error());
    }
    return {};
}

}  // namespace

Result<> FollowSet(MatchState& match, int seat, const std::vector<std::string>& codes) {
    Result<CardList> cards = PackCards(codes);
    if (!IsSeat(seat) || !cards)
        return Result<>::Fail(cards ? "a set of no seat" : cards.error());
    MatchState next = match;
    if (Result<> ready = ToNextSet(next); !ready)
        return ready;
    if (Result<> played = next.PlaySet(kPlayOrder[static_cast<size_t>(seat)], *cards); !played)
        return played;
    match = next;
    return {};
}

Result<std::vector<std::string>> TurnSet(const MatchState& match, int seat) {
    using R = Result<std::vector<std::string>>;
    if (!IsSeat(seat))
        return R::Fail("a set of no seat");
    MatchState next = match;
    if (Result<> ready = ToNextSet(next); !ready)
        return R::Fail(ready.error());
    const Seat s = kPlayOrder[static_cast<size_t>(seat)];
    const auto held = next.Cards(s).hand.view();
    if (std::find(held.begin(), held.end(), nullptr) != held.end())
        return R::Fail("the seat's cards are not known here");
    const CardList set = TimedOutSet(next, s);
    if (set.empty())
        return R::Fail("it is not the seat's turn");
    std::vector<std::string> codes;
    for (const Card* c : set)
        codes.push_back(CardToCode(*c));
    return codes;
}

Result<> CloseHand(MatchState& match) {
    if (match.Phase() == MatchPhase::Deal || match.IsOver())
        return {};
    MatchState next = match;
    if (next.Phase() == MatchPhase::Trick) {
        if (Result<Seat> taken = next.TakeTrick(); !taken)
            return Result<>::Fail(taken.error());
    }
    if (Result<> ended = next.EndHand(); !ended)
        return ended;
    match = next;
    return {};
}

}  // namespace fs
