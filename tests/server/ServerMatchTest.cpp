// The match of a server-run room through a real foursets-server and raw clients: the server
// deals with a commitment it opens after each hand, sends each person only its own hand,
// refuses every forged or illegal seat call without anyone seeing it, drops a client that keeps
// sending them, and plays a seat whose person left until the match ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <thread>

#include "accounts/AccountTestSupport.h"
#include "net/ChildServer.h"
#include "protocol/AccountCodec.h"
#include "protocol/DealProof.h"
#include "server/RawClient.h"

namespace fs::testing {
namespace {

namespace p = protocol;
constexpr const char* kRoom = "table";

// One person at the table, over a raw connection.
struct Person {
    std::unique_ptr<RawClient> client;
    std::string userId;
    int actor = 0;
    std::vector<std::string> hand;  // the last RPCSetHand
    std::string room = kRoom;
    std::string seatKey;  // of the last entry

    void Call(const std::string& method, std::vector<p::Value> args,
              p::Target target = p::Target::AllBuffered, int to = 0) {
        args.emplace_back(room);
        client->Send(p::Call{method, std::move(args), target, to});
    }
    // Plays the next set of `left` (the seat's cards in the order dealt, the played ones gone):
    // four cards while four are left, else three. False, and nothing sent, when too few are left.
    bool PlayNextSet(std::vector<std::string>& left) {
        const std::size_t n = left.size() == 4 ? 4 : 3;
        if (left.size() < n)
            return false;
        std::vector<std::string> set(left.begin(), left.begin() + static_cast<long>(n));
        left.erase(left.begin(), left.begin() + static_cast<long>(n));
        Call("RPCPlayCard", {userId, set});
        return true;
    }
    // Reads until a call named `method` comes (keeping the calls read before it in `seen`).
    std::optional<p::Rpc> Until(const std::string& method, std::vector<p::Rpc>* seen = nullptr,
                                double seconds = 60) {
        while (auto m = client->Read(seconds)) {
            auto* rpc = std::get_if<p::Rpc>(&*m);
            if (!rpc)
                continue;
            if (rpc->method == "RPCSetHand")
                hand = std::get<std::vector<std::string>>(rpc->args.at(0));
            if (rpc->method == method)
                return *rpc;
            if (seen)
                seen->push_back(*rpc);
        }
        return std::nullopt;
    }
};

// A person greeted by the server (and signed in with `account` when one is given).
Person Connect(const ChildServer& server) {
    Person person;
    person.client = std::make_unique<RawClient>(server.port());
    EXPECT_TRUE(person.client->ok());
    person.userId = person.client->Greet();
    return person;
}

void Enter(Person& person, bool create, const std::string& room) {
    person.room = room;
    if (create) {
        p::CreateRoom c;
        c.room = room;
        c.lobby = "myLobby";
        c.options.serverRun = true;
        c.options.props = {{"C0", std::string("ONLINE")},
                           {"FEE", std::string("300")},
                           {"KIND", std::string("CUSTOM")}};
        c.player = {"host", {{"NICK", std::string("Host")}}};
        person.client->Send(c);
    } else {
        person.client->Send(p::JoinRoom{room, "", {"mate", {{"NICK", std::string("Mate")}}}});
    }
    auto joined = person.client->ReadUntil<p::JoinedRoom>();
    EXPECT_TRUE(joined);
    if (joined) {
        person.actor = joined->actor;
        person.seatKey = joined->seatKey;
    }
}

Person Enter(const ChildServer& server, bool create) {
    Person person = Connect(server);
    Enter(person, create, kRoom);
    return person;
}

std::string Text(const p::Rpc& rpc, std::size_t i) {
    return std::get<std::string>(rpc.args.at(i));
}

// Everything from `actor` among `calls`, by method.
std::vector<std::string> From(const std::vector<p::Rpc>& calls, int actor) {
    std::vector<std::string> out;
    for (const p::Rpc& c : calls) {
        if (c.sender == actor)
            out.push_back(c.method);
    }
    return out;
}

// Counts the server's refusal lines, waiting for `count` of them.
int RefusalLines(ChildServer& server, int count) {
    int seen = 0;
    while (seen < count) {
        auto line = server.NextLine(30);
        if (!line)
            break;
        if (line->rfind("server-run refused: ", 0) == 0)
            ++seen;
    }
    return seen;
}

TEST(ServerMatch, ForgedAndIllegalSeatCallsAreRefusedAndSeenByNobody) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--threads", "2", "--server-run"}, error)) << error;
    Person host = Enter(server, true);
    Person mate = Enter(server, false);
    ASSERT_EQ(host.actor, 2);
    ASSERT_EQ(mate.actor, 3);

    // Only the host may ask for bots, and only once.
    mate.Call("RPCFillBots", {}, p::Target::Others);
    host.Call("RPCFillBots", {}, p::Target::Others);
    std::vector<p::Rpc> start;
    auto info = mate.Until("RPCMatchInfo", &start);
    ASSERT_TRUE(info);
    const auto seats = std::get<std::vector<std::string>>(info->args.at(2));
    ASSERT_EQ(seats.size(), 4u);
    EXPECT_EQ(seats[0], host.userId);
    EXPECT_EQ(seats[1], mate.userId);
    EXPECT_EQ(std::count_if(start.begin(), start.end(),
                            [](const p::Rpc& c) { return c.method == "RPCBotInfos"; }),
              2);
    auto commit = mate.Until("RPCDealCommit");
    ASSERT_TRUE(commit);
    ASSERT_TRUE(mate.Until("RPCStartRoom"));
    ASSERT_TRUE(host.Until("RPCStartRoom"));
    ASSERT_EQ(host.hand.size(), 13u);
    ASSERT_EQ(mate.hand.size(), 13u);
    const std::string bot = seats[2];

    // While the hands are arranged.
    struct Forged {
        const char* what;
        std::string method;
        std::vector<p::Value> args;
        p::Target target = p::Target::AllBuffered;
        int to = 0;
    };
    const std::vector<Forged> arranging = {
        {"another person's ready", "RPCReady", {mate.userId}},
        {"a bot's ready", "RPCReady", {bot}},
        {"a set before the turns",
         "RPCPlayCard",
         {host.userId, std::vector<std::string>(host.hand.begin(), host.hand.begin() + 3)}},
        {"a decision of the server's", "RPCActivatePlay", {host.userId}},
        {"a trick valued", "RPCCalculate", {}},
        {"the match ended", "RPCFinishGame", {}},
        {"a hand sent to one member", "RPCSetHand", {mate.hand}, p::Target::Actor, 3},
    };
    for (const Forged& f : arranging)
        host.Call(f.method, f.args, f.target, f.to);
    // A call for another room carries that room's name last.
    host.client->Send(
        p::Call{"RPCReady", {host.userId, std::string("elsewhere")}, p::Target::AllBuffered, 0});
    host.Call("RPCReady", {host.userId});
    host.Call("RPCReady", {host.userId});  // a second ready
    host.Call("RPCEmoji", {host.userId, std::int64_t{3}}, p::Target::AllViaServer);
    std::vector<p::Rpc> seen;
    ASSERT_TRUE(mate.Until("RPCEmoji", &seen));
    EXPECT_EQ(From(seen, host.actor), std::vector<std::string>{"RPCReady"})
        << "the host's one ready reached the mate, nothing forged did";
    EXPECT_EQ(RefusalLines(server, static_cast<int>(arranging.size()) + 3),
              static_cast<int>(arranging.size()) + 3)
        << "the mate's fill, every forged call, the other room's and the second ready";

    // The turns: the host leads the first trick.
    mate.Call("RPCReady", {mate.userId});
    auto turn = host.Until("RPCActivatePlay");
    ASSERT_TRUE(turn);
    ASSERT_EQ(Text(*turn, 0), host.userId);
    const std::vector<std::string> own(host.hand.begin(), host.hand.begin() + 3);
    const std::vector<std::vector<std::string>> illegal = {
        {mate.hand[0], mate.hand[1], mate.hand[2]},  // cards the host does not hold
        {own[0], own[1]},                            // too few
        {own[0], own[0], own[1]},                    // one card twice
        {own[0], own[1], "4-15"},                    // no card of the pack
    };
    for (const auto& cards : illegal)
        host.Call("RPCPlayCard", {host.userId, cards});
    mate.Call("RPCPlayCard",
              {mate.userId, std::vector<std::string>(mate.hand.begin(), mate.hand.begin() + 3)});
    host.Call("RPCPlayCard", {host.userId, own});
    mate.Call("RPCEmoji", {mate.userId, std::int64_t{1}}, p::Target::AllViaServer);
    seen.clear();
    auto marker = host.Until("RPCEmoji", &seen);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->sender, mate.actor);
    EXPECT_TRUE(From(seen, mate.actor).empty()) << "the mate's set out of turn reached nobody";
    seen.clear();
    auto played = mate.Until("RPCPlayCard", &seen);
    ASSERT_TRUE(played);
    EXPECT_EQ(played->sender, host.actor);
    EXPECT_EQ(std::get<std::vector<std::string>>(played->args.at(1)), own);
    EXPECT_EQ(RefusalLines(server, static_cast<int>(illegal.size()) + 1),
              static_cast<int>(illegal.size()) + 1);
    // The match went on from the host's legal set: the mate's turn is next.
    auto next = mate.Until("RPCActivatePlay");
    ASSERT_TRUE(next);
    EXPECT_EQ(Text(*next, 0), mate.userId);

    // A client that keeps sending refused calls is dropped.
    for (int i = 0; i < 40; ++i)
        host.Call("RPCCalculate", {});
    std::optional<p::Error> dropped;
    while (auto m = host.client->Read(30)) {
        if (auto* e = std::get_if<p::Error>(&*m)) {
            dropped = *e;
            break;
        }
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->code, "too_many_refused");
    EXPECT_TRUE(dropped->fatal);
}

TEST(ServerMatch, TheHostLeavesAndTheOthersFinishWithEveryDealProved) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--threads", "2", "--server-run", "--match-time-scale", "50"}, error))
        << error;
    Person host = Enter(server, true);
    Person mate = Enter(server, false);
    host.Call("RPCFillBots", {}, p::Target::Others);
    ASSERT_TRUE(host.Until("RPCStartRoom"));
    host.client->Send(p::LeaveRoom{});  // the host goes; the server's bot plays its seat

    // The mate readies at once and plays its cards as dealt; it checks every deal.
    std::vector<std::string> left;
    std::map<int, std::string> commitments;
    int reveals = 0;
    int hands = 0;
    std::optional<p::Rpc> finish;
    while (auto m = mate.client->Read(60)) {
        auto* rpc = std::get_if<p::Rpc>(&*m);
        if (!rpc)
            continue;
        ASSERT_EQ(rpc->sender, 1) << rpc->method << ": nobody else is left to act";
        if (rpc->method == "RPCDealCommit") {
            commitments[static_cast<int>(std::get<std::int64_t>(rpc->args.at(0)))] = Text(*rpc, 1);
        } else if (rpc->method == "RPCSetHand") {
            ++hands;
            mate.hand = std::get<std::vector<std::string>>(rpc->args.at(0));
            left = mate.hand;
            EXPECT_EQ(commitments.size(), static_cast<std::size_t>(hands))
                << "the commitment comes before the cards";
        } else if (rpc->method == "RPCDealReveal") {
            const int hand = static_cast<int>(std::get<std::int64_t>(rpc->args.at(0)));
            const auto order = std::get<std::vector<std::string>>(rpc->args.at(1));
            EXPECT_EQ(p::CheckReveal(commitments[hand], hand, order, Text(*rpc, 2)), std::nullopt);
            auto own = p::DealtHands(order)[1];  // the mate is seat 1
            auto held = mate.hand;
            std::sort(own.begin(), own.end());
            std::sort(held.begin(), held.end());
            EXPECT_EQ(own, held) << "hand " << hand << " was dealt as committed";
            ++reveals;
        } else if (rpc->method == "RPCStartRoom") {
            mate.Call("RPCReady", {mate.userId});
        } else if (rpc->method == "RPCActivatePlay" && Text(*rpc, 0) == mate.userId) {
            ASSERT_TRUE(mate.PlayNextSet(left)) << "a set's worth of cards is left";
        } else if (rpc->method == "RPCFinishGame") {
            finish = *rpc;
            break;
        }
    }
    ASSERT_TRUE(finish) << "the match ended";
    EXPECT_GE(hands, 4);
    EXPECT_EQ(reveals, hands);
}

TEST(ServerMatch, APersonWhoseTimeRunsOutIsToldTheOrderItsSeatIsPlayedIn) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--threads", "2", "--server-run", "--match-time-scale", "50"}, error))
        << error;
    Person host = Enter(server, true);
    Person mate = Enter(server, false);
    host.Call("RPCFillBots", {}, p::Target::Others);
    ASSERT_TRUE(mate.Until("RPCStartRoom"));
    mate.Call("RPCReady", {mate.userId});

    // The host readies nothing and plays nothing: the server's timers do both for its seat.
    auto ownReady = host.Until("RPCReady");
    while (ownReady && Text(*ownReady, 0) != host.userId)
        ownReady = host.Until("RPCReady");
    ASSERT_TRUE(ownReady);
    ASSERT_EQ(ownReady->sender, 1);
    ASSERT_EQ(ownReady->args.size(), 3u) << "the user id, the order, the room";
    const auto order = std::get<std::vector<std::string>>(ownReady->args.at(1));
    auto sortedOrder = order, sortedHand = host.hand;
    std::sort(sortedOrder.begin(), sortedOrder.end());
    std::sort(sortedHand.begin(), sortedHand.end());
    EXPECT_EQ(sortedOrder, sortedHand) << "the order is of the host's own hand";

    auto mateSaw = mate.Until("RPCReady");
    while (mateSaw && Text(*mateSaw, 0) != host.userId)
        mateSaw = mate.Until("RPCReady");
    ASSERT_TRUE(mateSaw);
    EXPECT_EQ(mateSaw->args.size(), 2u) << "the others learn only that the seat is ready";

    // The host leads; its timer's set is the front of that order, on both devices.
    const std::vector<std::string> front(order.begin(), order.begin() + 3);
    for (Person* person : {&host, &mate}) {
        auto played = person->Until("RPCPlayCard");
        ASSERT_TRUE(played);
        EXPECT_EQ(played->sender, 1);
        EXPECT_EQ(Text(*played, 0), host.userId);
        EXPECT_EQ(std::get<std::vector<std::string>>(played->args.at(1)), front);
    }
}

// The texts "USERID:CODE,CODE,CODE" of the sets `userId` played.
std::vector<std::string> PlayedBy(const std::vector<std::string>& sets, const std::string& userId) {
    std::vector<std::string> out;
    for (const std::string& set : sets) {
        if (set.rfind(userId + ":", 0) != 0)
            continue;
        std::string codes = set.substr(userId.size() + 1);
        for (std::size_t at = 0; at <= codes.size();) {
            const std::size_t comma = std::min(codes.find(',', at), codes.size());
            out.push_back(codes.substr(at, comma - at));
            at = comma + 1;
        }
    }
    return out;
}

TEST(ServerMatch, ADroppedSeatComesBackToWhatItMayKnowAndPlaysToTheEnd) {
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start(
        {"--threads", "2", "--server-run", "--match-time-scale", "50", "--rejoin-seconds", "3600"},
        error))
        << error;
    Person host = Enter(server, true);
    Person mate;
    mate.client = std::make_unique<RawClient>(server.port());
    mate.userId = mate.client->Greet();
    mate.client->Send(p::JoinRoom{kRoom, "", {"mate", {}}});
    auto joined = mate.client->ReadUntil<p::JoinedRoom>();
    ASSERT_TRUE(joined);
    host.Call("RPCFillBots", {}, p::Target::Others);
    ASSERT_TRUE(mate.Until("RPCStartRoom"));
    mate.Call("RPCReady", {mate.userId});
    ASSERT_TRUE(mate.Until("RPCCalculate"));  // the first trick is down
    const std::vector<std::string> dealt = mate.hand;

    // The connection drops; a new one takes the seat back with the key.
    mate.client = std::make_unique<RawClient>(server.port());
    mate.client->Greet();
    p::JoinRoom back{kRoom, "", {"mate", {}}};
    back.seatKey = joined->seatKey;
    mate.client->Send(back);
    auto rejoined = mate.client->ReadUntil<p::JoinedRoom>();
    ASSERT_TRUE(rejoined);
    EXPECT_EQ(rejoined->actor, joined->actor);
    std::vector<p::Rpc> before;
    auto state = mate.Until("RPCRejoinState", &before);
    ASSERT_TRUE(state);
    std::vector<std::string> methods;
    for (const p::Rpc& c : before)
        methods.push_back(c.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"RPCBotInfos", "RPCBotInfos", "RPCMatchInfo",
                                                 "RPCDealCommit"}))
        << "who sits where, the match, the deal under way; no hand but the seat's own";
    const int hand = static_cast<int>(std::get<std::int64_t>(state->args.at(0)));
    auto cards = std::get<std::vector<std::string>>(state->args.at(1));
    const auto sets = std::get<std::vector<std::string>>(state->args.at(2));
    const auto points = std::get<std::vector<std::string>>(state->args.at(3));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[1].rfind(mate.userId + ":", 0), 0u);

    // Its cards are what it was dealt less what it played, as the hand's reveal shows.
    std::vector<std::string> left = cards;
    std::optional<p::Rpc> finish;
    while (auto m = mate.client->Read(60)) {
        auto* rpc = std::get_if<p::Rpc>(&*m);
        if (!rpc)
            continue;
        if (rpc->method == "RPCSetHand") {
            left = std::get<std::vector<std::string>>(rpc->args.at(0));
        } else if (rpc->method == "RPCStartRoom") {
            mate.Call("RPCReady", {mate.userId});
        } else if (rpc->method == "RPCActivatePlay" && Text(*rpc, 0) == mate.userId) {
            ASSERT_TRUE(mate.PlayNextSet(left)) << "a set's worth of cards is left";
        } else if (rpc->method == "RPCDealReveal" &&
                   std::get<std::int64_t>(rpc->args.at(0)) == hand) {
            const auto order = std::get<std::vector<std::string>>(rpc->args.at(1));
            auto own = p::DealtHands(order)[1];
            if (hand == 1) {
                auto first = dealt;
                std::sort(first.begin(), first.end());
                std::sort(own.begin(), own.end());
                EXPECT_EQ(first, own);
            }
            auto kept = cards;
            for (const std::string& c : PlayedBy(sets, mate.userId))
                kept.push_back(c);
            std::sort(kept.begin(), kept.end());
            std::sort(own.begin(), own.end());
            EXPECT_EQ(kept, own) << "the state held the seat's cards and sets";
        } else if (rpc->method == "RPCFinishGame") {
            finish = *rpc;
            break;
        }
    }
    EXPECT_TRUE(finish) << "the match went on to its end";
    // Back from a drop with its table, the seat was the person's again, not the bot's.
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitExit(60), 0);
    const std::string said = server.RestOfOutput();
    EXPECT_NE(said.find("server-run seat taken back: room table hand " + std::to_string(hand) +
                        " actor " + std::to_string(joined->actor) + " playing\n"),
              std::string::npos)
        << said;
}

// The answer to an account request sent on a room connection (room messages are skipped).
template <typename T>
std::optional<T> AccountAnswer(Person& person, p::AccountRequest request) {
    person.client->SendText(p::EncodeAccount(request));
    while (auto text = person.client->ReadText(30)) {
        auto reply = p::DecodeAccountReply(*text);
        if (!reply || !reply->ok())
            continue;
        if (auto* t = std::get_if<T>(&*reply->message))
            return *t;
        if (std::holds_alternative<p::AccountRefused>(*reply->message))
            return std::nullopt;
    }
    return std::nullopt;
}

// Plays the person's seat (ready at each hand, its cards in the order held) until the server's
// settlement comes; the match id the match was announced with goes to `matchId`. Stops early
// (nullopt) after the first trick when `dropAfterFirstTrick`.
std::optional<p::Rpc> PlayUntilSettled(Person& person, std::string& matchId,
                                       bool dropAfterFirstTrick = false) {
    std::vector<std::string> left = person.hand;
    while (auto text = person.client->ReadText(60)) {
        auto decoded = p::MakeJsonCodec()->DecodeServer(*text);
        auto* rpc = decoded.ok() ? std::get_if<p::Rpc>(&*decoded.message) : nullptr;
        if (!rpc)
            continue;  // an account push, or no call
        const std::string& m = rpc->method;
        if (m == "RPCMatchInfo") {
            matchId = Text(*rpc, 0);
            EXPECT_EQ(std::get<std::int64_t>(rpc->args.at(1)), 1) << "the server settles";
        } else if (m == "RPCSetHand") {
            left = std::get<std::vector<std::string>>(rpc->args.at(0));
        } else if (m == "RPCRejoinState") {
            left = std::get<std::vector<std::string>>(rpc->args.at(1));
        } else if (m == "RPCStartRoom") {
            person.Call("RPCReady", {person.userId});
        } else if (m == "RPCCalculate" && dropAfterFirstTrick) {
            return std::nullopt;
        } else if (m == "RPCActivatePlay" && Text(*rpc, 0) == person.userId) {
            person.PlayNextSet(left);
        } else if (m == "RPCSettlement") {
            return *rpc;
        }
    }
    return std::nullopt;
}

double ProfileNumber(const p::ProfileSnapshot& profile, const std::string& key) {
    for (const auto& e : profile.entries) {
        if (e.key == key)
            return std::get<double>(e.value);
    }
    return -1;
}

TEST(ServerMatch, EachMatchOfOneAccountInTwoRoomsIsSettledOnceReconnectOrNot) {
    const std::string db =
        ::testing::TempDir() + "settle-" + std::to_string(::getpid()) + ".sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((db + suffix).c_str());
    ChildServer server;
    std::string error;
    ASSERT_TRUE(server.Start(QuickAccountServer(db, {"--server-run", "--match-time-scale", "50",
                                                     "--rejoin-seconds", "3600", "--threads", "2"}),
                             error))
        << error;
    const std::string password = "correct horse battery";
    Person one = Connect(server);
    auto signedUp = AccountAnswer<p::SignedIn>(one, p::SignUp{1, "alice", password});
    ASSERT_TRUE(signedUp);
    Person two = Connect(server);
    ASSERT_TRUE(AccountAnswer<p::SignedIn>(two, p::SignIn{1, "alice", password}));
    Enter(one, true, "first");
    Enter(two, true, "second");
    one.Call("RPCFillBots", {}, p::Target::Actor, 1);
    two.Call("RPCFillBots", {}, p::Target::Actor, 1);
    // The second room plays on beside the first, on a thread of its own.
    std::string secondId;
    std::optional<p::Rpc> secondPaid;
    std::jthread second([&] { secondPaid = PlayUntilSettled(two, secondId); });

    // The first room's connection drops after a trick and comes back, signed in again.
    std::string firstId;
    ASSERT_FALSE(PlayUntilSettled(one, firstId, true));
    one.client = std::make_unique<RawClient>(server.port());
    one.client->Greet();
    ASSERT_TRUE(AccountAnswer<p::SignedIn>(one, p::Resume{2, signedUp->token}));
    p::JoinRoom back{"first", "", {"host", {}}};
    back.seatKey = one.seatKey;
    one.client->Send(back);
    ASSERT_TRUE(one.client->ReadUntil<p::JoinedRoom>());
    std::string firstAgain;
    auto firstPaid = PlayUntilSettled(one, firstAgain);
    second.join();
    ASSERT_TRUE(firstPaid);
    ASSERT_TRUE(secondPaid);
    EXPECT_EQ(firstAgain, firstId) << "the seat came back to the same match";
    EXPECT_EQ(Text(*firstPaid, 0), firstId);
    EXPECT_EQ(Text(*secondPaid, 0), secondId);
    EXPECT_NE(firstId, secondId);

    auto pay = [](const p::Rpc& r, std::size_t i) {
        return static_cast<double>(std::get<std::int64_t>(r.args.at(i)));
    };
    Person reader = Connect(server);
    ASSERT_TRUE(AccountAnswer<p::SignedIn>(reader, p::SignIn{1, "alice", password}));
    auto profile = AccountAnswer<p::ProfileSnapshot>(reader, p::GetProfile{2});
    ASSERT_TRUE(profile);
    EXPECT_EQ(ProfileNumber(*profile, "COIN"), 15000 + pay(*firstPaid, 2) + pay(*secondPaid, 2));
    EXPECT_EQ(ProfileNumber(*profile, "EXPERIENCE"), pay(*firstPaid, 3) + pay(*secondPaid, 3));
    EXPECT_EQ(ProfileNumber(*profile, "WON") + ProfileNumber(*profile, "LOST"), 2);
    EXPECT_EQ(ProfileNumber(*profile, "WON"), pay(*firstPaid, 4) + pay(*secondPaid, 4));
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((db + suffix).c_str());
}

}  // namespace
}  // namespace fs::testing
