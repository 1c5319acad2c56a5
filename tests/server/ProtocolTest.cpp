// The shared protocol pieces: the lobby filter, the codec's refusals and the room rules.
#include <gtest/gtest.h>

#include "protocol/Codec.h"
#include "protocol/LobbyFilter.h"
#include "protocol/RoomCore.h"

namespace fs::protocol {
namespace {

TEST(LobbyFilter, EvaluatesWithThreeValuedLogic) {
    const Properties room = {{"C0", std::string("ONLINE")},
                             {"LVL", std::int64_t{5}},
                             {"PL", std::vector<std::string>{"0-2"}}};
    struct Case {
        const char* filter;
        bool matches;
    };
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
    std::string deep(100, '(');
    deep += "C0 = 'A'" + std::string(100, ')');
    EXPECT_FALSE(LobbyFilter::Parse(deep).ok());
    EXPECT_FALSE(LobbyFilter::Parse(std::string(2000, ' ')).ok());
    std::string nots;
    for (int i = 0; i < 100; ++i)
        nots += "NOT ";
    EXPECT_FALSE(LobbyFilter::Parse(nots + "C0 = 'A'").ok());
}

TEST(JsonCodec, RefusesAnythingThatIsNotExactlyAMessage) {
    auto codec = MakeJsonCodec();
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

    Rpc rpc{2, "RPCEmoji", {std::string("u"), std::int64_t{7}, std::vector<std::string>{}}};
    auto r = codec->DecodeServer(codec->Encode(ServerMessage{rpc}));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(std::get<Rpc>(*r.message).args, rpc.args);
    EXPECT_EQ(std::get<Rpc>(*r.message).sender, 2);
}

class RoomRules : public ::testing::Test {
  protected:
    RoomRules() {
        m_limits.maxBufferedCalls = 2;
        m_limits.maxProperties = 3;
        RoomOptions options;
        options.props = {{"A", std::string("1")}, {"B", std::string("2")}};
        m_room = std::make_unique<RoomCore>("r", "", options, m_limits, *m_codec);
        Outbox out;
        m_room->EnterCreator("u1", {}, out);
        m_room->Join("u2", {}, "", out);
    }
    std::unique_ptr<Codec> m_codec = MakeJsonCodec();
    Limits m_limits;
    std::unique_ptr<RoomCore> m_room;
};

TEST_F(RoomRules, AnOverLimitChangeIsRefusedWhole) {
    Outbox out;
    PropertyChanges changes = {{"C", Value{std::string("3")}}, {"D", Value{std::string("4")}}};
    auto refusal = m_room->SetRoomProps(2, changes, out);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->fatal);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(m_room->Snapshot().props.size(), 2u) << "nothing half-applied";
    // Removing one makes room for the other.
    changes = {{"A", std::nullopt}, {"C", Value{std::string("3")}}, {"D", Value{std::string("4")}}};
    EXPECT_FALSE(m_room->SetRoomProps(2, changes, out));
    EXPECT_EQ(m_room->Snapshot().props.size(), 3u);
}

TEST_F(RoomRules, AFullCallBufferRefusesTheCall) {
    Outbox out;
    Call call{"RPCReady", {std::string("x")}, Target::AllBuffered, 0};
    EXPECT_FALSE(m_room->Send(1, call, out));
    EXPECT_FALSE(m_room->Send(2, call, out));
    out.clear();
    auto refusal = m_room->Send(1, call, out);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, errc::kBufferFull);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(m_room->bufferedCalls(), 2u);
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
    limits.maxBufferedBytes = 300;
    RoomOptions options;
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
    lines["M"] = Value{std::string(100, '\n')};
    refused = room.SetPlayerProps(1, {std::nullopt, lines}, out);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, errc::kOverLimit);

    auto big = room.SetRoomProps(1, {{"D", Value{std::string(900, 'd')}}}, out);
    ASSERT_TRUE(big);
    EXPECT_EQ(room.Snapshot().props.count("D"), 0u) << "nothing half-applied";

    out.clear();
    const Call call{"M", {std::string(100, 'x')}, Target::AllBuffered, 0};
    EXPECT_FALSE(room.Send(1, call, out));
    EXPECT_FALSE(room.Send(1, call, out));
    auto full = room.Send(1, call, out);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->code, errc::kBufferFull);
    EXPECT_LE(room.bufferedBytes(), 300u);
    // A joiner gets the buffered calls as they were encoded once.
    out.clear();
    auto joined = room.Join("v", {}, "", out);
    ASSERT_FALSE(joined.failure);
    int frames = 0;
    for (const Delivery& d : out) {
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
