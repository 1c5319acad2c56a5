#include <gtest/gtest.h>

#include "online/RoomRules.h"
#include "platform/engine/Random.h"

namespace fs {
namespace {

TEST(RoomRules, RelativeSeatOfEveryArrivalFromEveryArrival) {
    // Seen from arrival b, arrival a sits (a - b) mod 4 places on in the play cycle.
    constexpr Seat L = Seat::Local, R = Seat::Right, T = Seat::Top, W = Seat::Left;
    const Seat expected[4][4] = {{L, R, T, W}, {W, L, R, T}, {T, W, L, R}, {R, T, W, L}};
    for (int b = 1; b <= 4; ++b) {
        for (int a = 1; a <= 4; ++a)
            EXPECT_EQ(RelativeSeat(a, b), expected[b - 1][a - 1]) << a << " from " << b;
    }
}

TEST(RoomRules, FeeTextIsDecimalDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<int> fee;
    } cases[] = {{"1500", 1500},
                 {"0", 0},
                 {"1000000000", 1000000000},
                 {"", std::nullopt},
                 {"-5", std::nullopt},
                 {"15 00", std::nullopt},
                 {"1e3", std::nullopt},
                 {"1000000001", std::nullopt},
                 {"99999999999", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseFee(c.text), c.fee) << c.text;
}

TEST(RoomRules, RandomMatchJoinsOnlyOpenPasswordlessRoomsOfTheRandomFee) {
    auto room = [](bool open, bool password, int players, const char* fee) {
        RoomListEntry e;
        e.name = "r";
        e.open = open;
        e.hasPassword = password;
        e.players = players;
        e.maxPlayers = 4;
        e.props = {{"C0", std::string("ONLINE")}, {"FEE", std::string(fee)}};
        return e;
    };
    EXPECT_TRUE(JoinableByRandomMatch(room(true, false, 1, "1500")));
    EXPECT_FALSE(JoinableByRandomMatch(room(false, false, 1, "1500")));
    EXPECT_FALSE(JoinableByRandomMatch(room(true, true, 1, "1500")));
    EXPECT_FALSE(JoinableByRandomMatch(room(true, false, 4, "1500")));
    EXPECT_FALSE(JoinableByRandomMatch(room(true, false, 1, "1000")));  // a custom room's fee
    RoomListEntry foreign = room(true, false, 1, "1500");
    foreign.props.erase("C0");
    EXPECT_FALSE(JoinableByRandomMatch(foreign));
}

TEST(RoomRules, RandomRoomNamesHaveTheirForm) {
    Random random(5);
    for (int i = 0; i < 50; ++i) {
        std::string name = RandomRoomName(random);
        ASSERT_TRUE(name.starts_with("room#") && name.ends_with("#")) << name;
        std::string digits = name.substr(5, name.size() - 6);
        ASSERT_FALSE(digits.empty());
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LE(std::stoll(digits), 999999998);
        EXPECT_EQ(ShownRoomName(name), "room");
    }
}

TEST(RoomRules, TheSuffixThatKeepsNamesApartIsNeverShown) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"friends#0123456#", "friends"},
        {"room#48213#", "room"},
        {"a#b#12#", "a#b"},
        {"table", "table"},
        {"#12#", "#12#"},
        {"long-name-here##", "long-name-here"},
        {"odd#12x#", "odd#12x#"},
        {"lucky7#", "lucky7#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownRoomName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace fs
