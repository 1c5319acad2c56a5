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

}  // namespace
}  // namespace fs::protocol
