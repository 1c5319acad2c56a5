// The shared protocol pieces: the lobby filter, the codec's refusals, the relay's call reader
// and the room rules.
#include <gtest/gtest.h>

#include <random>

#include "protocol/CallFrame.h"
#include "protocol/Codec.h"
#include "protocol/LobbyFilter.h"
#include "protocol/RoomCore.h"

namespace fs::protocol {
namespace {

// A comparison is true, false or unknown, and a room matches only on true. LVL = '5' compares a
// number with a text and is unknown; NOT leaves it unknown, so neither filter matches. OR still
// gives true when one side is true, whatever the other is, which is how MISSING = 1 OR C0 =
// 'ONLINE' matches.
TEST(LobbyFilter, EvaluatesWithThreeValuedLogic) {
    const Properties room = {{"C0", std::string("ONLINE")},
                             {"LVL", std::int64_t{5}},
                             {"PL", std::vector<std::string>{"0-2"}}};
    struct Case {
        const char* filter;
        bool matches;
    };
    // Keywords may be in either case, while names and texts must match exactly. The last filter
    // needs the minus sign read as part of the number: 9223372036854775808 by itself is one more
    // than a signed 64-bit integer holds.
    const Case cases[] = {
        {"C0 = 'ONLINE'", true},
        {"C0 <> 'ONLINE'", false},
        {"LVL > 4 AND LVL < 6 AND LVL >= 5 AND LVL <= 5", true},
        {"LVL = '5'", false},      // a number is not a text
        {"NOT LVL = '5'", false},  // and NOT of unknown stays unknown
        {"MISSING = 1 OR C0 = 'ONLINE'", true},
        {"NOT MISSING = 1", false},
        {"PL = '0-2'", false},     // arrays are never compared
        {"c0 = 'ONLINE'", false},  // names are exact
        {"C0 = 'online'", false},
        {"not (C0 = 'X' or LVL = -5)", true},
        {"LVL > -9223372036854775808", true},
    };
    for (const Case& c : cases) {
        auto parsed = LobbyFilter::Parse(c.filter);
        ASSERT_TRUE(parsed.ok()) << c.filter << ": " << parsed.error;
        EXPECT_EQ(parsed.filter->Matches(room), c.matches) << c.filter;
    }
}

// A comparison is a name, an operator and a literal, in that order, and the literal is a
// single-quoted text or a whole number. A valid beginning does not help: "C0 = 'A' UNION SELECT 1"
// is refused because text is left over after the comparison.
TEST(LobbyFilter, RefusesEverythingOutsideTheLanguage) {
    const char* refused[] = {
        "C0 = 'ONLINE'; DROP TABLE rooms",
        "C0 = 'A' UNION SELECT 1",
        "C0 IN ('A')",
        "C0 IS NULL",
        "C0 = \"A\"",
        "C0 == 'A'",
        "C0 != 'A'",
        "'A' = C0",
        "C0 = C1",
        "C0 = 'A' /* x */",
        "C0 = 1.5",
        "C0 = 12abc",
        "((C0 = 'A')",
        "C0 = 'A')",
        "NOT",
        "C0 = 'unterminated",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(LobbyFilter::Parse(text).ok()) << text;
    }
    // The parentheses balance and the comparison inside is valid, so only the size or the depth of
    // the filter can refuse it.
    std::string deep(100, '(');
    deep += "C0 = 'A'" + std::string(100, ')');
    EXPECT_FALSE(LobbyFilter::Parse(deep).ok());
    EXPECT_FALSE(LobbyFilter::Parse(std::string(2000, ' ')).ok());
    // A chain of NOTs nests as deeply as parentheses do without using one, so it has to be bounded
    // as well.
    std::string nots;
    for (int i = 0; i < 100; ++i)
        nots += "NOT ";
    EXPECT_FALSE(LobbyFilter::Parse(nots + "C0 = 'A'").ok());
}

TEST(JsonCodec, RefusesAnythingThatIsNotExactlyAMessage) {
    auto codec = MakeJsonCodec();
    // Besides broken JSON, these are well-formed objects with a wrong field: a hello without its
    // protocol, arguments that are neither text, whole number nor list of texts, an actor target
    // without the actor. 18446744073709551615 is beyond a signed 64-bit integer and 99999999999
    // beyond a 32-bit one; they must be refused, not wrapped or cut. The last frame is not valid
    // UTF-8.
    const char* frames[] = {
        "",
        "null",
        "[]",
        "42",
        "{",
        "{\"t\":\"nope\"}",
        "{\"t\":7}",
        R"({"t":"hello","app_id":"a","app_version":"1"})",
        R"({"t":"call","method":"M","args":[true],"target":"all"})",
        R"({"t":"call","method":"M","args":[1.5],"target":"all"})",
        R"({"t":"call","method":"M","args":[{"a":1}],"target":"all"})",
        R"({"t":"call","method":"M","args":[["a",1]],"target":"all"})",
        R"({"t":"call","method":"M","args":[18446744073709551615],"target":"all"})",
        R"({"t":"call","method":"M","args":[],"target":"everyone"})",
        R"({"t":"call","method":"M","args":[],"target":"actor"})",
        R"({"t":"join_room","room":"r","player":{"name":5}})",
        R"({"t":"create_room","room":"r","options":{"max_players":99999999999}})",
        "{\"t\":\"join_lobby\",\"lobby\":\"\xff\xfe\"}",
    };
    for (const char* f : frames)
        EXPECT_FALSE(codec->DecodeClient(f).ok()) << f;
}

TEST(JsonCodec, CarriesRoomsAndCallsBothWays) {
    auto codec = MakeJsonCodec();
    CreateRoom create;
    create.room = "room#7#";
    create.lobby = "myLobby";
    create.options.maxPlayers = 3;
    // One list and one negative number, so that the comparison after the round trip covers the
    // type of a value as well as its content: a number that came back as text would not be equal.
    create.options.props = {{"PL", std::vector<std::string>{"3-14", "0-2"}},
                            {"FEE", std::int64_t{-1500}}};
    create.options.lobbyProps = {"FEE"};
    create.options.password = "p";
    create.player = {"id", {{"NICK", std::string("Zeynep ğ")}}};
    auto back = codec->DecodeClient(codec->Encode(ClientMessage{create}));
    ASSERT_TRUE(back.ok()) << back.error;
    const auto& c = std::get<CreateRoom>(*back.message);
    EXPECT_EQ(c.options.props, create.options.props);
    EXPECT_EQ(c.options.maxPlayers, 3);
    EXPECT_EQ(c.options.password, "p");
    EXPECT_EQ(c.player.props, create.player.props);

    // The empty list must come back as an empty list of texts, although nothing in it tells its
    // element type.
    Rpc rpc{2, "RPCEmoji", {std::string("u"), std::int64_t{7}, std::vector<std::string>{}}};
    auto r = codec->DecodeServer(codec->Encode(ServerMessage{rpc}));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(std::get<Rpc>(*r.message).args, rpc.args);
    EXPECT_EQ(std::get<Rpc>(*r.message).sender, 2);

    auto moved = codec->DecodeServer(
        codec->Encode(ServerMessage{Redirect{true, "room#7#", "wss://node2:7450"}}));
    ASSERT_TRUE(moved.ok()) << moved.error;
    EXPECT_TRUE(std::get<Redirect>(*moved.message).create);
    EXPECT_EQ(std::get<Redirect>(*moved.message).url, "wss://node2:7450");
    EXPECT_FALSE(
        codec->DecodeServer(R"({"t":"redirect","op":"move","room":"r","url":"ws://a:1"})").ok());
}

// The rpc frame the relay writes for a call it read with ScanCall.
std::string RelayedRpc(const CallFrame& call, int sender) {
    std::string out;
    // The head is written before the sender is known, and StampSender then completes the frame.
    // The returned offset is where the method name begins in the output; the name can be compared
    // there byte for byte because ScanCall refuses names that need an escape.
    const std::size_t at = AppendRpcHead(out, call.method, call.args);
    EXPECT_EQ(out.substr(at, call.method.size()), call.method);
    StampSender(out, sender);
    return out;
}

// Whatever the relay's reader takes, the codec reads as the same call, and the relayed frame is
// byte for byte the codec's own rpc frame.
void ExpectAgreement(const Codec& codec, const std::string& frame) {
    CallFrame scanned;
    // A refusal by the scanner is not a disagreement, since such a frame goes to the full decoder.
    // The check therefore passes without a word on refused frames, and a test that needs the frame
    // to be taken has to assert ScanCall itself.
    if (!ScanCall(frame, scanned))
        return;
    auto decoded = codec.DecodeClient(frame);
    ASSERT_TRUE(decoded.ok()) << "taken by the relay, refused by the codec: " << frame;
    const auto* call = std::get_if<Call>(&*decoded.message);
    ASSERT_NE(call, nullptr) << frame;
    EXPECT_EQ(scanned.method, call->method) << frame;
    EXPECT_EQ(scanned.target, call->target) << frame;
    EXPECT_EQ(scanned.actor, call->actor) << frame;
    EXPECT_EQ(RelayedRpc(scanned, 3), codec.Encode(ServerMessage{Rpc{3, call->method, call->args}}))
        << frame;
}

TEST(CallFrame, TakesEveryCallTheCodecWritesAndRelaysItAsTheCodecWould) {
    auto codec = MakeJsonCodec();
    // Escapes with a short form (quote, backslash, line break, tab), a control character without
    // one, characters of two and four UTF-8 bytes, and a slash, which the codec writes plain.
    const std::string awkward =
        "quote\" back\\ nl\n tab\t bell\x07 del\x7f \xc3\xa9 \xc4\x9f \xf0\x9f\x82\xa1 /";
    // The values sit on the edges of what a call can hold: no arguments, empty texts and lists,
    // both ends of the 64-bit integers, and the lowest 32-bit actor.
    const Call calls[] = {
        {"M", {}, Target::All, 0},
        {"RPCEmoji", {std::string("b"), std::int64_t{7}}, Target::Others, 0},
        {"x",
         {awkward, std::vector<std::string>{"a", "\"b\"", ""}, std::vector<std::string>{},
          std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}, std::int64_t{0}, std::int64_t{-1}},
         Target::AllViaServer,
         0},
        {"to", {std::string("")}, Target::Actor, 3},
        {"to", {}, Target::Actor, INT32_MIN},
        {"\xc3\xa9t\xc3\xa9", {}, Target::AllBuffered, 0},
    };
    for (const Call& call : calls) {
        const std::string frame = codec->Encode(ClientMessage{call});
        CallFrame scanned;
        // Asserted before the comparison because ExpectAgreement returns quietly when the scanner
        // refuses a frame; without this line a scanner that took nothing would pass.
        ASSERT_TRUE(ScanCall(frame, scanned)) << frame;
        ExpectAgreement(*codec, frame);
    }
    // White space between the fields is fine; the arguments keep their form.
    ExpectAgreement(
        *codec,
        " {\n\"target\" : \"others\" ,\t\"args\":[1,\"a\"], \"method\":\"m\",\"t\":\"call\"}\r\n");
    CallFrame spaced;
    EXPECT_TRUE(ScanCall(R"( { "t" : "call" , "method" : "m" , "args" : [] , "target" : "all" } )",
                         spaced));
}

// Being left to the decoder does not make a frame invalid: a space inside the arguments is good
// JSON. But the relay passes the arguments on as they came, so the scanner may take only the
// spelling the codec itself would write, or the relayed frame would differ from the codec's.
TEST(CallFrame, LeavesEverythingElseToTheFullDecoder) {
    const char* frames[] = {
        R"({"t":"call","method":"m","args":[ 1],"target":"all"})",        // space inside the args
        R"({"t":"call","method":"m","args":["\u0041"],"target":"all"})",  // not the codec's escape
        R"({"t":"call","method":"m","args":["\/"],"target":"all"})",
        R"({"t":"call","method":"m","args":["\u001F"],"target":"all"})",
        R"({"t":"call","method":"m","args":["\u000a"],"target":"all"})",
        R"({"t":"call","method":"m","args":[-0],"target":"all"})",
        R"({"t":"call","method":"m","args":[01],"target":"all"})",
        R"({"t":"call","method":"m","args":[1.0],"target":"all"})",
        R"({"t":"call","method":"m","args":[1e3],"target":"all"})",
        R"({"t":"call","method":"m","args":[9223372036854775808],"target":"all"})",
        R"({"t":"call","method":"m","args":[-9223372036854775809],"target":"all"})",
        R"({"t":"call","method":"m","args":[true],"target":"all"})",
        R"({"t":"call","method":"m","args":[[1]],"target":"all"})",
        R"({"t":"call","method":"m","args":[{"a":1}],"target":"all"})",
        R"({"t":"call","method":"m","args":[],"target":"all","extra":1})",
        R"({"t":"call","method":"m","args":[],"target":"all","method":"n"})",
        R"({"t":"call","method":"m\"","args":[],"target":"all"})",
        R"({"t":"call","method":"m","args":[],"target":"everyone"})",
        R"({"t":"call","method":"m","args":[],"target":"actor"})",
        R"({"t":"call","method":"m","args":[],"target":"actor","actor":2147483648})",
        R"({"t":"call","method":"m","args":[],"target":"actor","actor":1.5})",
        R"({"t":"call","method":"m","target":"all"})",
        R"({"t":"hello","app_id":"a","app_version":"1","protocol":1})",
        R"({"t":"call","method":"m","args":[],"target":"all"}x)",
        R"({"t":"call","method":"m","args":[],"target":"all")",
        R"([{"t":"call","method":"m","args":[],"target":"all"}])",
        "{\"t\":\"call\",\"method\":\"m\",\"args\":[\"\xc0\xaf\"],\"target\":\"all\"}",
        "{\"t\":\"call\",\"method\":\"m\",\"args\":[\"\xed\xa0\x80\"],\"target\":\"all\"}",
        "{\"t\":\"call\",\"method\":\"m\",\"args\":[\"\xf4\x90\x80\x80\"],\"target\":\"all\"}",
        "{\"t\":\"call\",\"method\":\"m\",\"args\":[\"\xe2\x82\"],\"target\":\"all\"}",
        "{\"t\":\"call\",\"method\":\"m\x01\",\"args\":[],\"target\":\"all\"}",
        "",
    };
    for (const char* f : frames) {
        CallFrame call;
        EXPECT_FALSE(ScanCall(f, call)) << f;
    }
}

// Makes 20000 slightly broken calls and checks on each that the scanner never takes a frame the
// codec refuses or reads differently.
TEST(CallFrame, AgreesWithTheCodecOnDamagedFrames) {
    auto codec = MakeJsonCodec();
    // Both start out valid. The second holds the largest 64-bit integer, so one more digit in it
    // overflows, and it names an actor, a field the first one does not need.
    const std::string bases[] = {
        codec->Encode(ClientMessage{Call{
            "RPCPlay",
            {std::string("3-14"), std::int64_t{-42}, std::vector<std::string>{"a\\n", "\xc3\xa9"}},
            Target::Others,
            0}}),
        codec->Encode(ClientMessage{Call{"m", {std::int64_t{INT64_MAX}}, Target::Actor, 12}}),
    };
    // Characters that matter to a JSON reader: structure, escapes, parts of numbers, control
    // characters and lone UTF-8 bytes. This is an array of single characters without a closing
    // zero, so its sizeof is the number of entries and each index below it is valid.
    const char pieces[] = {'"', '\\', ',', ':', '[', ']', '{',    '}',    ' ',    '0',    '9',
                           '-', 'e',  '.', 'u', 'n', 'a', '\x01', '\x7f', '\xc3', '\xa9', '\xff'};
    // The seed is fixed and the standard defines the generator's output, so each run sees the same
    // frames and a failure can be repeated.
    std::mt19937 rng(20261223);
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string frame = bases[i % 2];
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            // The frame cannot become empty, as at most three bytes are erased from a much longer
            // text, so the remainder is defined. The position is always that of an existing byte,
            // so an insertion goes before it and nothing is added after the last one.
            const std::size_t at = rng() % frame.size();
            const char c = pieces[rng() % sizeof pieces];
            switch (rng() % 3) {
                case 0:
                    frame[at] = c;
                    break;
                case 1:
                    frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                default:
                    frame.erase(at, 1);
                    break;
            }
        }
        CallFrame call;
        taken += ScanCall(frame, call) ? 1 : 0;
        ExpectAgreement(*codec, frame);
        // An ASSERT in ExpectAgreement leaves only that helper, not this loop. Stopping here keeps
        // one disagreement from being reported thousands of times.
        if (::testing::Test::HasFailure())
            break;
    }
    // Guards against an empty success: had the scanner refused each damaged frame, ExpectAgreement
    // would have compared nothing.
    EXPECT_GT(taken, 0) << "some damaged frames are still calls";
}

// A room of two members: u1 is actor 1 and the master, u2 is actor 2. It holds two of its three
// allowed properties, so one more fits and two more do not.
class RoomRules : public ::testing::Test {
  protected:
    RoomRules() {
        m_limits.maxBufferedCalls = 2;
        m_limits.maxProperties = 3;
        RoomOptions options;
        options.props = {{"A", std::string("1")}, {"B", std::string("2")}};
        m_room = std::make_unique<RoomCore>("r", "", options, m_limits, *m_codec);
        // The deliveries of the two entries go into this local outbox and are dropped with it, so
        // a test that expects its own outbox to be empty sees only what it caused.
        Outbox out;
        m_room->EnterCreator("u1", {}, out);
        m_room->Join("u2", {}, "", out);
    }
    // The codec and the limits are declared before the room, so they exist when the constructor
    // builds it and are destroyed after it.
    std::unique_ptr<Codec> m_codec = MakeJsonCodec();
    Limits m_limits;
    std::unique_ptr<RoomCore> m_room;
};

TEST_F(RoomRules, AnOverLimitChangeIsRefusedWhole) {
    Outbox out;
    PropertyChanges changes = {{"C", Value{std::string("3")}}, {"D", Value{std::string("4")}}};
    // An empty result means accepted. Two properties are there and two are added, which makes four
    // against a limit of three, so neither C nor D may be stored.
    auto refusal = m_room->SetRoomProps(1, changes, out);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->fatal);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(m_room->Snapshot().props.size(), 2u) << "nothing half-applied";
    // Removing one makes room for the other.
    changes = {{"A", std::nullopt}, {"C", Value{std::string("3")}}, {"D", Value{std::string("4")}}};
    // The limit is checked on the outcome of the whole change: two, less A, plus C and D is three,
    // which just fits.
    EXPECT_FALSE(m_room->SetRoomProps(1, changes, out));
    EXPECT_EQ(m_room->Snapshot().props.size(), 3u);
}

TEST_F(RoomRules, OnlyTheMasterChangesTheRoomsProperties) {
    Outbox out;
    // Unlike a change over the limit, which is fatal, one from a member who is not the master
    // costs it only the change.
    auto refusal = m_room->SetRoomProps(2, {{"A", Value{std::string("99999")}}}, out);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, errc::kNotMaster);
    EXPECT_FALSE(refusal->fatal) << "refused, not cut off";
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(std::get<std::string>(m_room->Snapshot().props.at("A")), "1");
    // Once the master has gone, the new master may.
    m_room->Leave(1, false, out);
    // The remaining member keeps its actor number 2 and becomes master without asking for it.
    EXPECT_FALSE(m_room->SetRoomProps(2, {{"A", Value{std::string("2")}}}, out));
}

TEST_F(RoomRules, NoMemberTakesAnotherMembersIdForItsName) {
    Outbox out;
    auto renamed = m_room->SetPlayerProps(2, {std::string("u1"), {}}, out);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->code, errc::kNameRefused);
    EXPECT_FALSE(renamed->fatal);
    EXPECT_EQ(m_room->Snapshot().players[1].name, "");
    EXPECT_FALSE(m_room->SetPlayerProps(2, {std::string("u2"), {}}, out)) << "its own id is fine";
    // The same rule holds at the door: a joiner whose name is a present member's id is refused as
    // invalid. The refusal does not use up the id u3, which gets in with another name on the next
    // line.
    EXPECT_EQ(m_room->Join("u3", {"u1", {}}, "", out).failure, JoinFailure::Invalid);
    EXPECT_FALSE(m_room->Join("u3", {"Mallory", {}}, "", out).failure);
}

TEST(RoomBuffer, EachMemberHasItsShareAndAFullShareCostsOnlyItsOwner) {
    auto codec = MakeJsonCodec();
    Limits limits;
    limits.maxBufferedCalls = 12;  // the master 6, each of the three others 2
    RoomCore room("r", "", {}, limits, *codec);
    Outbox out;
    room.EnterCreator("u1", {}, out);
    room.Join("u2", {}, "", out);
    room.Join("u3", {}, "", out);
    // Half of the 12 calls are the master's and the other 6 are split three ways, although only
    // two others are in. The shares do not go by who is present, so a late joiner does not shrink
    // what the others may already have used.
    EXPECT_EQ(room.BufferShareCalls(1), 6u);
    EXPECT_EQ(room.BufferShareCalls(2), 2u);
    const Call call{"RPCReady", {std::string("x")}, Target::AllBuffered, 0};
    EXPECT_FALSE(room.Send(2, call, out));
    EXPECT_FALSE(room.Send(2, call, out));
    // The third call would pass the share of 2. It is refused although the buffer as a whole still
    // has plenty of space.
    auto refusal = room.Send(2, call, out);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, errc::kBufferFull);
    EXPECT_FALSE(refusal->fatal) << "refused, not cut off";
    // Its room-mates' calls still go, the master's to its whole share.
    EXPECT_FALSE(room.Send(3, call, out));
    for (int k = 0; k < 6; ++k)
        EXPECT_FALSE(room.Send(1, call, out)) << k;
    EXPECT_TRUE(room.Send(1, call, out));
    // A member's calls go with it: coming back anew does not fill the buffer further.
    EXPECT_EQ(room.bufferedCalls(), 9u);
    // The 9 calls are 2 of actor 2, 1 of actor 3 and 6 of the master. Leaving takes the 2 away,
    // which gives 7, and the member that comes back can add 2 again but no more.
    room.Leave(2, false, out);
    EXPECT_EQ(room.bufferedCalls(), 7u);
    // The number is taken from the join because a member who comes back need not get its old one.
    const int again = room.Join("u2", {}, "", out).actor;
    EXPECT_FALSE(room.Send(again, call, out));
    EXPECT_FALSE(room.Send(again, call, out));
    EXPECT_TRUE(room.Send(again, call, out));
    EXPECT_LE(room.bufferedCalls(), limits.maxBufferedCalls);
}

TEST(RoomRelay, AMemberIsRefusedWhatPassesItsBytesASecondAndNoOneElseIs) {
    auto codec = MakeJsonCodec();
    Limits limits;
    limits.relayBytesPerSecond = 1000;
    limits.relayBurstBytes = 3000;
    RoomCore room("r", "", {}, limits, *codec);
    double now = 100;
    // The room reads its time from this variable, so no allowance comes back until the test moves
    // it on.
    room.SetClock([&] { return now; });
    Outbox out;
    room.EnterCreator("u1", {}, out);
    room.Join("u2", {}, "", out);
    const Call big{"M", {std::string(900, 'x')}, Target::Others, 0};
    int passed = 0;
    std::optional<Refusal> refusal;
    // Runs until the first refusal, which must come since the clock stands still. Each call costs
    // a little over 900 bytes, so three fit into the burst of 3000 and the fourth does not.
    while (!(refusal = room.Send(2, big, out)))
        ++passed;
    EXPECT_EQ(passed, 3) << "the burst";
    EXPECT_EQ(refusal->code, errc::kRelayLimited);
    EXPECT_FALSE(refusal->fatal);
    // Buffered calls, property changes and calls relayed as frames count alike.
    EXPECT_TRUE(room.Send(2, Call{"M", {std::string(900, 'x')}, Target::AllBuffered, 0}, out));
    EXPECT_TRUE(room.SetPlayerProps(2, {std::nullopt, {{"P", Value{std::string(900, 'p')}}}}, out));
    EXPECT_TRUE(room.TakeRelay(2, 900));
    // Its mate is not held back, and a second later it may send a second's worth again.
    EXPECT_FALSE(room.Send(1, big, out));
    now += 1;
    // At most 300 bytes were left of the burst, and the second adds 1000. That pays for one call
    // of just over 900 bytes and leaves too little for the next.
    EXPECT_FALSE(room.Send(2, big, out));
    EXPECT_TRUE(room.Send(2, big, out));
}

TEST(RoomAdmission, EveryJoinerIsCheckedOnlyTheCreatorIsNot) {
    auto codec = MakeJsonCodec();
    Limits limits;
    RoomOptions options;
    options.password = "secret";
    options.open = false;
    RoomCore fresh("r", "", options, limits, *codec);
    Outbox out;
    // Before anyone is in: a joiner is not taken for the creator.
    EXPECT_EQ(fresh.Join("intruder", {}, "", out).failure, JoinFailure::Closed);
    options.open = true;
    RoomCore locked("r", "", options, limits, *codec);
    EXPECT_EQ(locked.Join("intruder", {}, "wrong", out).failure, JoinFailure::WrongPassword);
    EXPECT_TRUE(out.empty());
    // The creator gives no password although the room has one. It still becomes actor 1, so the
    // refused joiner before it used up no number.
    EXPECT_EQ(locked.EnterCreator("owner", {}, out), 1);
    EXPECT_EQ(locked.master(), 1);
    auto joined = locked.Join("friend", {}, "secret", out);
    EXPECT_FALSE(joined.failure);
    EXPECT_EQ(joined.actor, 2);
}

TEST(RoomBytes, PropertiesListingsAndBufferedCallsStayWithinTheirBytes) {
    auto codec = MakeJsonCodec();
    Limits limits;
    limits.maxRoomPropsBytes = 1000;
    limits.maxPlayerPropsBytes = 500;
    limits.maxListedBytes = 100;
    limits.maxBufferedBytes = 600;  // the master's share is 300
    RoomOptions options;
    // A and B together are 120 bytes of text against 100 allowed in the listing, A and C only 50.
    // C stands after B to show that leaving one property out does not end the listing.
    options.props = {
        {"A", std::string(40, 'a')}, {"B", std::string(80, 'b')}, {"C", std::string(10, 'c')}};
    options.lobbyProps = {"A", "B", "C"};
    RoomCore room("r", "", options, limits, *codec);
    Outbox out;
    room.EnterCreator("u", {}, out);
    // Listed in the order of lobby_props; B would pass the 100 bytes and is left out.
    const RoomListEntry entry = room.ListEntry();
    EXPECT_EQ(entry.props.count("A"), 1u);
    EXPECT_EQ(entry.props.count("B"), 0u);
    EXPECT_EQ(entry.props.count("C"), 1u);

    // Escapes count as they travel: 200 newlines are 400 bytes on the wire.
    PropertyChanges lines = {{"N", Value{std::string(200, '\n')}}};
    EXPECT_FALSE(room.SetPlayerProps(1, {std::nullopt, lines}, out));
    auto refused = room.SetPlayerProps(1, {std::nullopt, lines}, out);
    EXPECT_FALSE(refused) << "replacing a value counts it once";
    // On the wire this adds 200 bytes to the 400 already there and passes the limit of 500.
    // Counted unescaped it would be 300 bytes and accepted, so the refusal shows which size is
    // used.
    lines["M"] = Value{std::string(100, '\n')};
    refused = room.SetPlayerProps(1, {std::nullopt, lines}, out);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, errc::kOverLimit);

    // The room already holds 130 bytes of values; 900 more pass its 1000, although the new value
    // alone would fit.
    auto big = room.SetRoomProps(1, {{"D", Value{std::string(900, 'd')}}}, out);
    ASSERT_TRUE(big);
    EXPECT_EQ(room.Snapshot().props.count("D"), 0u) << "nothing half-applied";

    out.clear();
    // With its 100 characters and the frame around them, two such calls fit into the master's 300
    // bytes and a third does not. It is the share that refuses it, as the room's 600 bytes are not
    // used up.
    const Call call{"M", {std::string(100, 'x')}, Target::AllBuffered, 0};
    EXPECT_FALSE(room.Send(1, call, out));
    EXPECT_FALSE(room.Send(1, call, out));
    auto full = room.Send(1, call, out);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->code, errc::kBufferFull);
    EXPECT_LE(room.bufferedBytes(), room.BufferShareBytes(1));
    EXPECT_EQ(room.BufferShareBytes(1), 300u);
    // A joiner gets the buffered calls as they were encoded once.
    out.clear();
    auto joined = room.Join("v", {}, "", out);
    ASSERT_FALSE(joined.failure);
    int frames = 0;
    for (const Delivery& d : out) {
        // Only deliveries that carry a ready-made frame are counted. Two of them means the joiner
        // gets both accepted calls and not the refused third.
        if (d.frame) {
            ++frames;
            auto back = codec->DecodeServer(*d.frame);
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(std::get<Rpc>(*back.message).method, "M");
        }
    }
    EXPECT_EQ(frames, 2);
}

}  // namespace
}  // namespace fs::protocol
