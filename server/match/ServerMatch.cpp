/*
 * Plays one match of a room on the server: people gather until the match starts, and from then on
 * a MatchDriver keeps the rules while this class times the people and lets the bot act for those
 * who are absent or late. Client calls and the passing of time both reach the driver through here;
 * Drain turns the events it leaves into room calls, which wait in m_calls until TakeCalls. The
 * class has no clock of its own: the caller passes `now`, and NextDue tells when Advance is next
 * needed. One index from 0 to 3, in play order, is shared by m_seats, the driver's configuration
 * and the dealt hands. Before the start, people are in m_waiting and the driver does not exist.
 */
#include "server/match/ServerMatch.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "protocol/DealProof.h"
#include "protocol/Secrets.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/MatchTimes.h"
#include "rules/RoomCalls.h"

namespace fs::server {

namespace p = protocol;

namespace {

// After a burst of five emoji, one a second.
constexpr double kEmojiPerSecond = 1;
constexpr double kEmojiBurst = 5;

// The pack record of a card code; nullptr for a text that names no card of the pack.
const Card* PackCard(std::string_view code) {
    // Text that is no pack code is dropped before the search. The result points at the pack's own
    // record, so callers compare and pass it on but never free it.
    if (!p::IsPackCode(code))
        return nullptr;
    for (const Card& c : CardContent::Pack()) {
        if (CardToCode(c) == code)
            return &c;
    }
    return nullptr;
}

// Joins with commas and no spaces: "a" and "b" give "a,b", and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& c : codes) {
        if (!out.empty())
            out += ',';
        out += c;
    }
    return out;
}

// One null answer covers both an argument that is missing and one of another type, so a caller
// tests once. The pointer is valid only as long as args is.
const std::string* Text(const std::vector<p::Value>& args, std::size_t i) {
    return i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
}

// A property that is missing and one that is not text both come back empty, so an odd nickname or
// avatar cannot stop the start.
std::string PropText(const p::Properties& props, const std::string& key) {
    auto it = props.find(key);
    const std::string* s = it == props.end() ? nullptr : std::get_if<std::string>(&it->second);
    return s ? *s : std::string();
}

// Has to be the inverse of Index, which Drain uses to get from an event's seat back to the same
// entry of m_seats.
Seat SeatAt(std::size_t i) {
    return kPlayOrder[i];
}

}  // namespace

// Only a random match starts by itself after a wait. In any other room m_fillAt stays at kNever,
// and the fourth arrival or the host's request for bots starts the match. m_fillAt is in the
// caller's time, not in match time.
ServerMatch::ServerMatch(Setup setup, double now)
    : m_setup(std::move(setup)),
      m_fillAt(m_setup.randomMatch ? now + kFillSeconds : MatchDriver::kNever),
      m_matchId(p::NewUserId()) {}

// --- the people of the room ---

void ServerMatch::Arrive(int actor, const std::string& userId, const p::Properties& props,
                         double now) {
    if (started())
        return;  // the room is closed once the match starts
    m_waiting.push_back({actor, userId, props, true});
    // The fourth person starts the match within this very call, so the first calls are already
    // queued when it returns.
    if (m_waiting.size() >= kSeatCount)
        Start(now);
}

// A departure is final. Before the start the person leaves the waiting list and those behind move
// up; afterwards the seat stays in the match, marked gone, and Return will not give it back.
void ServerMatch::Depart(int actor, double now) {
    if (!started()) {
        std::erase_if(m_waiting, [&](const Person& p) { return p.actor == actor; });
        return;
    }
    std::optional<int> seat = SeatOfActor(actor);
    if (!seat)
        return;
    SeatInfo& s = m_seats[static_cast<std::size_t>(*seat)];
    // Marked before Advance, so that calls queued while catching up are no longer addressed to the
    // one who left.
    s.gone = true;
    s.present = false;
    Advance(now);
    // The pending decision, if there is one, moves from the person's deadline to the bot's shorter
    // wait.
    TimeSeat(static_cast<std::size_t>(*seat));
}

// For a member who dropped but may return. Before the start it keeps its place and still counts
// towards the four; it is only left out of the recipients.
void ServerMatch::Hold(int actor, double now) {
    for (Person& p : m_waiting) {
        if (p.actor == actor)
            p.present = false;
    }
    std::optional<int> seat = SeatOfActor(actor);
    if (!started() || !seat)
        return;
    // Whatever fell due before this moment is settled while the seat still counts as present; only
    // then does the absence change its deadlines.
    Advance(now);
    m_seats[static_cast<std::size_t>(*seat)].present = false;
    TimeSeat(static_cast<std::size_t>(*seat));
}

void ServerMatch::Return(int actor, double now, bool sitsOut) {
    for (Person& p : m_waiting) {
        if (p.actor == actor)
            p.present = true;
    }
    std::optional<int> seat = SeatOfActor(actor);
    if (!started() || !seat)
        return;
    // Catches up while the seat is still absent, so the calls this queues skip the returning
    // device. SendState then gives it the outcome in one piece.
    Advance(now);
    const auto i = static_cast<std::size_t>(*seat);
    SeatInfo& s = m_seats[i];
    if (s.gone)
        return;
    s.present = true;
    // Holds until the next deal at most, where Drain clears it for every seat.
    s.sitsOut = sitsOut;
    if (m_accountOf) {
        // The account of the new connection, when it is signed in (else the seat keeps its own).
        if (std::string account = m_accountOf(actor); !account.empty())
            s.account = std::move(account);
    }
    TimeSeat(i);
    SendState(actor, i);
}

std::optional<int> ServerMatch::SeatOfActor(int actor) const {
    // Bot seats carry actor 0, so a lookup of 0 would otherwise find the first bot.
    if (actor <= 0)
        return std::nullopt;
    for (std::size_t i = 0; i < m_seats.size(); ++i) {
        if (m_seats[i].actor == actor)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::vector<int> ServerMatch::People() const {
    std::vector<int> out;
    if (!started()) {
        for (const Person& p : m_waiting) {
            if (p.present)
                out.push_back(p.actor);
        }
        return out;
    }
    // Once the match runs, the list is sorted by actor number instead of following arrival: seats
    // held by 3, 1 and 2 give 1, 2, 3.
    for (const SeatInfo& s : m_seats) {
        if (s.actor != 0 && s.present && !s.gone)
            out.push_back(s.actor);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// --- the start and the deals ---

void ServerMatch::Start(double now) {
    // Every caller tests started() first: the fourth arrival, the request for bots and the end of
    // the waiting time.
    assert(!started());
    m_fillAt = MatchDriver::kNever;
    DriverConfig config;
    config.mode = GameMode::Online;
    config.entranceFee = m_setup.entranceFee;
    config.speed = m_setup.speed;
    config.turnSeconds = 0;  // the server times its people itself (TimeSeat)
    config.decides = true;
    config.logArrangements = false;
    int bots = 0;
    // People take seats in order of arrival and bots fill the rest. With two people waiting,
    // indices 0 and 1 are theirs, and 2 and 3 become "CPU 1" and "CPU 2".
    for (std::size_t i = 0; i < kSeatCount; ++i) {
        SeatInfo& s = m_seats[i];
        if (i < m_waiting.size()) {
            const Person& p = m_waiting[i];
            s.actor = p.actor;
            s.userId = p.userId;
            s.nick = PropText(p.props, "NICK");
            s.avatar = PropText(p.props, "AVATAR");
            // Someone who dropped while waiting starts the match as absent.
            s.present = p.present;
            s.account = m_accountOf ? m_accountOf(p.actor) : std::string();
            config.control[i] = SeatControl::Remote;
        } else {
            s.actor = 0;
            s.userId = p::NewBotStyleId();
            s.nick = "CPU " + std::to_string(++bots);
            config.control[i] = SeatControl::Bot;
        }
        config.ids[i] = s.userId;
    }
    m_waiting.clear();
    // Match time counts from here; NextDue uses the same origin to turn a match time back into the
    // caller's time.
    m_origin = now;
    m_driver = std::make_unique<MatchDriver>(config, nullptr);

    // The bots in arrival order: each device gives each to its first free seat of right, top,
    // left, which is the bot's own.
    for (const SeatInfo& s : m_seats) {
        if (s.actor == 0)
            SendAll("RPCBotInfos", {s.userId, s.nick, s.avatar});
    }
    std::vector<std::string> ids;
    for (const SeatInfo& s : m_seats)
        ids.push_back(s.userId);
    // Sent one by one because the flag differs: 1 for a seat with an account, 0 for one without.
    // The ids are the same for all, in seat order.
    for (const SeatInfo& s : m_seats) {
        if (s.actor == 0)
            continue;
        Send({s.actor}, "RPCMatchInfo", {m_matchId, std::int64_t{s.account.empty() ? 0 : 1}, ids});
    }
    DealNext();
}

void ServerMatch::DealNext() {
    m_dealAt = MatchDriver::kNever;
    // Order and secret are drawn and committed to before any card is dealt. Drain publishes the
    // commitment with the deal and the order and secret at the end of the hand, so a device can
    // check that the deal was not changed in between.
    m_order = p::ShuffledPack();
    m_secret = p::NewDealSecret();
    // HandsPlayed counts finished hands, so the first deal is hand 1. The number is part of the
    // commitment.
    const int hand = m_driver->State().HandsPlayed() + 1;
    m_commitment = p::CommitDeal(hand, m_order, m_secret);
    CardList deck;
    // The deck keeps the order of m_order, because Drain splits that same order into the hands it
    // sends; the driver and the devices must end up with the same cards.
    for (const std::string& code : m_order)
        deck.push_back(PackCard(code));
    Result<> dealt = m_driver->DealDeck(deck);
    assert(dealt && "a shuffled pack is always a legal deal");
    (void)dealt;
    Drain(false);
}

// --- calls ---

void ServerMatch::Send(std::vector<int> to, std::string method, std::vector<p::Value> args) {
    // With nobody present the call is dropped, not kept for later; a returning device gets its
    // picture from SendState.
    if (to.empty())
        return;
    // The room name is the last argument of each call. OnCall expects the same of incoming ones,
    // so its argument counts include it: two for a ready, three for a set or an emoji.
    args.emplace_back(m_setup.room);
    m_calls.push_back({std::move(to), std::move(method), std::move(args)});
}

void ServerMatch::SendAll(std::string method, std::vector<p::Value> args) {
    Send(People(), std::move(method), std::move(args));
}

void ServerMatch::SendAll(RoomCall call) {
    SendAll(std::move(call.method), std::move(call.args));
}

std::vector<MatchCall> ServerMatch::TakeCalls() {
    std::vector<MatchCall> out;
    // The swap leaves the queue empty, so each call is handed out once and in the order it was
    // made.
    out.swap(m_calls);
    return out;
}

Verdict ServerMatch::Refuse(std::string why) {
    Verdict v;
    v.why = std::move(why);
    return v;
}

bool ServerMatch::OverRefusals(int actor, double now) {
    // The actor's limiter is created at its first refusal and kept apart from the one for emoji.
    // True means that this refusal is over the pace.
    auto it = m_refused.try_emplace(actor, kRefusedPerSecond, kRefusedBurst).first;
    return !it->second.Take(now);
}

// Checks run from the cheapest to the driver's own. Up to the call of Advance a refusal leaves the
// match untouched; beyond it, time has been caught up even when the call is then refused.
Verdict ServerMatch::OnCall(int actor, std::string_view method, const std::vector<p::Value>& args,
                            p::Target target, double now) {
    const std::string* room = args.empty() ? nullptr : std::get_if<std::string>(&args.back());
    if (!room || *room != m_setup.room)
        return Refuse("a call for another room");
    if (method == "RPCFillBots") {
        // A request to the server (sent to it alone, or to all: nobody else gets it).
        if (started())
            return Refuse("bots asked for after the start");
        if (m_setup.randomMatch)
            return Refuse("bots asked for in a random match");
        // The host, or, once the host has gone, the person who came first after it.
        const bool hostHere = std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Person& p) {
            return p.userId == m_setup.hostUserId;
        });
        const Person* asker = nullptr;
        for (const Person& p : m_waiting) {
            if (p.actor == actor)
                asker = &p;
        }
        const bool mayAsk = asker && (asker->userId == m_setup.hostUserId ||
                                      (!hostHere && asker == &m_waiting.front()));
        if (!mayAsk)
            return Refuse("bots asked for by a member who is not the host");
        Start(now);
        return {true, "", false, false};
    }
    if (target == p::Target::Actor)
        return Refuse("a call to one member");
    if (method != "RPCReady" && method != "RPCPlayCard" && method != "RPCEmoji")
        return Refuse("the call " + std::string(method) + " is the server's to make");
    if (!started())
        return Refuse("a seat call before the start");
    const std::optional<int> at = SeatOfActor(actor);
    const std::string* id = Text(args, 0);
    if (!at || !id)
        return Refuse("a seat call from a member without a seat");
    const auto i = static_cast<std::size_t>(*at);
    // The id a client names must be that of its own seat, so nobody can act for another one.
    if (*id != m_seats[i].userId)
        return Refuse("a call for another seat");
    // Overdue decisions are made first. A set that comes in after its deadline therefore meets a
    // table on which the bot has already played, and the driver judges it against that.
    Advance(now);
    const Seat seat = SeatAt(i);
    if (method == "RPCEmoji") {
        const auto* emoji = args.size() == 3 ? std::get_if<std::int64_t>(&args[1]) : nullptr;
        if (!emoji || *emoji < 0 || *emoji > 1000)
            return Refuse("an emoji that is not one");
        auto rate = m_emoji.try_emplace(actor, kEmojiPerSecond, kEmojiBurst).first;
        if (!rate->second.Take(now))
            return Refuse("emoji over their pace");
        return {true, "", target == p::Target::AllViaServer};
    }
    Result<> done;
    if (method == "RPCReady") {
        if (args.size() != 2)
            return Refuse("a ready with other arguments");
        // A ready from the person makes the hand its own again: after a later timeout
        // RunSeatTimers plays from what the person kept, not the bot's order.
        done = m_driver->Ready(seat);
        if (done)
            m_seats[i].byBot = false;
    } else {
        const auto* codes =
            args.size() == 3 ? std::get_if<std::vector<std::string>>(&args[1]) : nullptr;
        if (!codes || codes->empty())
            return Refuse("a set without cards");
        CardList cards;
        for (const std::string& code : *codes) {
            const Card* c = PackCard(code);
            // The reason quotes at most 16 characters of the client's text.
            if (!c)
                return Refuse("a card code of no card: " + code.substr(0, 16));
            cards.push_back(c);
        }
        done = m_driver->Play(seat, cards);
    }
    if (!done)
        return Refuse(done.error());
    // The person's own ready or set is not queued again, since the others get the original call.
    // What follows from it, such as the next turn or a taken trick, is queued as usual.
    Drain(true);
    return {true, "", target == p::Target::AllViaServer};
}

// --- time ---

double ServerMatch::NextDue() const {
    if (!started())
        return m_fillAt;
    if (m_driver->IsOver())
        return MatchDriver::kNever;
    double due = std::min(m_driver->NextDue(), m_dealAt);
    for (const SeatInfo& s : m_seats)
        due = std::min({due, s.readyDue, s.playDue});
    // From match time to the caller's time: with an origin of 100, a due time of 30 and a scale of
    // 2, the result is 115. kNever is passed through unchanged.
    return due == MatchDriver::kNever ? due : m_origin + due / m_setup.timeScale;
}

void ServerMatch::Advance(double now) {
    if (!started()) {
        if (now >= m_fillAt)
            Start(now);
        if (!started())
            return;
    }
    // Due moments are handled one by one in order of time, not in a single jump to t, because each
    // can set new deadlines that also lie before t.
    const double t = Clock(now);
    for (;;) {
        if (m_driver->IsOver())
            return;
        double next = std::min(m_driver->NextDue(), m_dealAt);
        for (const SeatInfo& s : m_seats)
            next = std::min({next, s.readyDue, s.playDue});
        if (next > t) {
            // Nothing more is due, so the driver is brought up to t, but never moved backwards.
            if (t > m_driver->Time())
                m_driver->Advance(t - m_driver->Time());
            Drain(false);
            return;
        }
        // A deadline can lie behind the driver's time; the step is then zero and the decision is
        // made at once.
        m_driver->Advance(std::max(0.0, next - m_driver->Time()));
        Drain(false);
        if (m_driver->IsOver())
            return;
        if (m_dealAt <= next) {
            m_dealAt = MatchDriver::kNever;
            if (m_driver->State().Phase() == MatchPhase::Deal)
                DealNext();
        }
        // Each timer that is due gets cleared before it is acted on, so a deadline that has passed
        // is not found again by the next round of the loop.
        RunSeatTimers(next);
    }
}

void ServerMatch::RunSeatTimers(double t) {
    for (std::size_t i = 0; i < m_seats.size(); ++i) {
        SeatInfo& s = m_seats[i];
        const Seat seat = SeatAt(i);
        if (s.readyDue <= t) {
            s.readyDue = MatchDriver::kNever;
            // Only people are noted here, not seats the bot was already playing.
            if (!BotPlays(s))
                m_timedOut.push_back(s.actor);
            // The bot arranges the seat and declares it.
            if (m_driver->TakeOver(seat))
                s.byBot = true;
            // Drained before the next seat is looked at, since the events can set or clear the
            // timers of seats this loop has yet to reach.
            Drain(false);
        }
        if (s.playDue <= t) {
            s.playDue = MatchDriver::kNever;
            const MatchState& st = m_driver->State();
            // The play may have moved on since the timer was set; a turn that is no longer this
            // seat's is dropped without a move.
            if (st.Phase() != MatchPhase::Play || st.ToPlay() != seat)
                continue;
            if (!BotPlays(s))
                m_timedOut.push_back(s.actor);
            if (s.byBot) {
                (void)m_driver->TakeOver(seat);  // the next set of the bot's own order
            } else {
                // The bot's set from what the person kept.
                (void)m_driver->Play(seat, TimedOutSet(st, seat));
            }
            Drain(false);
        }
    }
}

// When the seat's pending decision falls to the server: a person's after its time, a seat the
// bot plays after the bot's own wait.
void ServerMatch::TimeSeat(std::size_t i) {
    SeatInfo& s = m_seats[i];
    // Bot seats need no timer here, as the driver plays them itself.
    if (s.actor == 0 || !m_driver)
        return;
    const Seat seat = SeatAt(i);
    const MatchState& st = m_driver->State();
    const double t = m_driver->Time();
    // Both are cleared first and at most one is set again, so this can be called after any change
    // to the seat.
    s.readyDue = MatchDriver::kNever;
    s.playDue = MatchDriver::kNever;
    if (st.Phase() == MatchPhase::Arrange && !st.Cards(seat).ready) {
        // A person's time counts from the start of the hand, so dropping and returning wins no
        // extra time. The bot's wait counts from now, but not from before the hands are in.
        s.readyDue = BotPlays(s) ? std::max(t, m_handStart + kHandsInSeconds) + kBotReadySeconds
                                 : m_handStart + kReadyPanelSeconds + kOnlineTurnSeconds +
                                       kOwnCallMarginSeconds;
    }
    // m_turnOf is compared as well because the driver may already be at this seat's turn while the
    // TurnOf event is still undrained, and m_turnStart would then belong to an earlier turn.
    if (st.Phase() == MatchPhase::Play && st.ToPlay() == seat && m_turnOf == seat) {
        s.playDue = BotPlays(s) ? t + kBotPlaySeconds
                                : m_turnStart + kOnlineTurnSeconds + kOwnCallMarginSeconds;
    }
}

// Turns the driver's new events into the calls a master device sends for them. Events of a
// person's own command (its ready, its set) go to the others as that person's call instead.
void ServerMatch::Drain(bool fromPerson) {
    std::array<std::string, kSeatCount> ids;
    for (std::size_t k = 0; k < kSeatCount; ++k)
        ids[k] = m_seats[k].userId;
    // Nothing in this loop may drive the match, as that would add events to the list being read.
    // The list is cleared after it, so no event is told twice.
    for (const MatchEvent& e : m_driver->Events()) {
        const std::size_t i = Index(e.seat);
        SeatInfo& s = m_seats[i];
        const std::optional<RoomCall> call = CallOf(e, ids, m_driver->IsOver());
        switch (e.kind) {
            case EventKind::Dealt: {
                m_handStart = e.time;
                m_hand = e.hand;
                m_handSets.clear();
                for (SeatInfo& seat : m_seats)
                    seat.sitsOut = false;  // a new hand: every device has its table again
                m_turnOf.reset();
                // The commitment goes out ahead of the cards, so a device holds it before it sees
                // its hand.
                SendAll("RPCDealCommit", {std::int64_t{e.hand}, m_commitment});
                const auto hands = p::DealtHands(m_order);
                for (std::size_t k = 0; k < kSeatCount; ++k) {
                    // Each hand goes to its own seat alone. Someone absent gets none now and
                    // receives the cards through SendState.
                    if (m_seats[k].actor != 0 && m_seats[k].present && !m_seats[k].gone)
                        Send({m_seats[k].actor}, "RPCSetHand", {hands[k]});
                }
                if (e.hand > 1)
                    SendAll(NewHandCall(ids));
                SendAll(StartRoomCall());
                for (std::size_t k = 0; k < kSeatCount; ++k) {
                    m_seats[k].byBot = m_seats[k].actor == 0;
                    TimeSeat(k);
                }
                break;
            }
            case EventKind::SeatReady:
                s.readyDue = MatchDriver::kNever;
                if (!fromPerson)
                    SendReady(i, *call);
                break;
            case EventKind::TurnOf:
                m_turnOf = e.seat;
                // Seat and start of the turn are stored before TimeSeat runs, which reads both.
                m_turnStart = e.time;
                SendAll(*call);
                TimeSeat(i);
                break;
            case EventKind::SetPlayed:
                s.playDue = MatchDriver::kNever;
                // Between a set and the next TurnOf it is nobody's turn, and a device returning
                // then is told an empty one.
                m_turnOf.reset();
                m_handSets.push_back(s.userId + ":" + Joined(ListToString(e.Cards())));
                if (!fromPerson)
                    SendAll(*call);
                break;
            case EventKind::TrickTaken:
                SendAll(*call);
                break;
            case EventKind::HandOver:
                SendAll("RPCDealReveal", {std::int64_t{e.hand}, m_order, m_secret});
                m_handSets.clear();
                // Without a scoreboard call no further deal is scheduled.
                if (call) {
                    SendAll(*call);
                    m_dealAt = e.time + kScoreboardSeconds;
                }
                break;
            case EventKind::MatchOver:
                SendAll(*call);
                for (SeatInfo& seat : m_seats)
                    seat.readyDue = seat.playDue = MatchDriver::kNever;
                break;
        }
    }
    m_driver->ClearEvents();
}

// The server's ready of a seat (its bot's, or the bot's for a person whose time ran out): the
// others learn only that it is ready; the seat's own device is told the order the server
// fixed, so that it shows and plays the hand as the server does.
void ServerMatch::SendReady(std::size_t i, const RoomCall& ready) {
    const SeatInfo& s = m_seats[i];
    std::vector<int> others = People();
    // The erase both takes the owner out of the list and tells whether it was there: from 1, 2, 4
    // with owner 2, the others are 1 and 4.
    const bool ownerHere = s.actor != 0 && std::erase(others, s.actor) > 0;
    Send(std::move(others), ready.method, ready.args);
    if (ownerHere) {
        std::vector<p::Value> withOrder = ready.args;
        withOrder.emplace_back(ListToString(m_driver->Order(SeatAt(i))));
        Send({s.actor}, ready.method, std::move(withOrder));
    }
}

// --- a seat that comes back ---

void ServerMatch::SendState(int actor, std::size_t seat) {
    // Who sits where: the bots and the people who left are no members the device can see.
    for (const SeatInfo& s : m_seats) {
        if (s.actor == 0 || s.gone)
            Send({actor}, "RPCBotInfos", {s.userId, s.nick, s.avatar});
    }
    std::vector<std::string> ids;
    for (const SeatInfo& s : m_seats)
        ids.push_back(s.userId);
    Send({actor}, "RPCMatchInfo",
         {m_matchId, std::int64_t{m_seats[seat].account.empty() ? 0 : 1}, ids});
    const MatchState& st = m_driver->State();
    const bool inHand = st.Phase() != MatchPhase::Deal && st.Phase() != MatchPhase::Over;
    // With two hands finished this is 3 during the third hand and 2 while the scoreboard shows.
    const int hand = st.HandsPlayed() + (inHand ? 1 : 0);
    if (inHand)
        Send({actor}, "RPCDealCommit", {std::int64_t{hand}, m_commitment});
    const Seat own = SeatAt(seat);
    // Only the returning seat's own cards are sent; outside a hand the list is empty.
    const std::vector<std::string> cards =
        inHand ? ListToString(m_driver->Order(own)) : ListToString({});
    std::vector<std::string> points;
    const SeatTotals thisHand = inHand ? st.PointsThisHand() : SeatTotals{};
    std::vector<std::string> ready;
    for (std::size_t k = 0; k < kSeatCount; ++k) {
        const Seat s = SeatAt(k);
        // One text per seat as id:total:points of this hand, for example "x:25:4".
        points.push_back(m_seats[k].userId + ":" + std::to_string(st.Totals()[k]) + ":" +
                         std::to_string(thisHand[k]));
        if (inHand && st.Cards(s).ready)
            ready.push_back(m_seats[k].userId);
    }
    const std::string turn = m_turnOf ? m_seats[Index(*m_turnOf)].userId : std::string();
    Send({actor}, "RPCRejoinState", {std::int64_t{hand}, cards, m_handSets, points, turn, ready});
}

std::vector<SeatResult> ServerMatch::TakeResults() {
    std::vector<SeatResult> out;
    // Results are handed out once, and only after the end, so a second call cannot settle the
    // match again.
    if (!over() || m_resultsTaken)
        return out;
    m_resultsTaken = true;
    const MatchState& st = m_driver->State();
    const auto ranking = st.Ranking();
    for (std::size_t i = 0; i < kSeatCount; ++i) {
        const SeatInfo& s = m_seats[i];
        // Bots get no result, but people who left do, since their seat keeps its actor number.
        if (s.actor == 0)
            continue;
        SeatResult r;
        r.actor = s.actor;
        r.account = s.account;
        const Seat seat = SeatAt(i);
        // The place is the seat's position in the ranking plus one, so first in the list gives 1.
        r.settlement.place =
            1 + static_cast<int>(std::find(ranking.begin(), ranking.end(), seat) - ranking.begin());
        r.settlement.pay = PayForPlace(r.settlement.place, m_setup.entranceFee);
        r.settlement.won = r.settlement.place == 1;
        // The fraction is cut off: a total of 25 gives 37.5 and so 37.
        r.settlement.experience = static_cast<int>(st.Totals()[i] * 1.5);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace fs::server
