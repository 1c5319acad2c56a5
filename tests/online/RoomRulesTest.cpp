/*
 * Checks the rules for online rooms as plain function calls, with no server and no game running.
 * The rules cover where an arrival sits as seen by another, which fee texts count, which listed
 * rooms a random match may join, and how a room's full name relates to the name players see. The
 * last two tests belong together: a full name may end in a suffix of digits between two # signs,
 * which is hidden from players, and the lookup has to find a room by what is left. Most tests run
 * through a table of cases and print the input when one fails.
 */
#include <gtest/gtest.h>

#include "online/RoomRules.h"
#include "platform/engine/Random.h"

namespace fs {
namespace {

TEST(RoomRules, RelativeSeatOfEveryArrivalFromEveryArrival) {
    // Seen from arrival b, arrival a sits (a - b) mod 4 places on in the play cycle.
    constexpr Seat L = Seat::Local, R = Seat::Right, T = Seat::Top, W = Seat::Left;
    // Rows are the viewer b, columns the arrival a. Seen from 3, arrival 1 sits (1 - 3) mod 4 = 2
    // places on, which is Top, as the first entry of the third row says.
    const Seat expected[4][4] = {{L, R, T, W}, {W, L, R, T}, {T, W, L, R}, {R, T, W, L}};
    for (int b = 1; b <= 4; ++b) {
        for (int a = 1; a <= 4; ++a)
            EXPECT_EQ(RelativeSeat(a, b), expected[b - 1][a - 1]) << a << " from " << b;
    }
}

TEST(RoomRules, FeeTextIsDecimalDigitsOnly) {
    // The largest fee accepted is 1000000000 and one more is refused. The last case does not fit a
    // 32-bit int, so it must give no fee instead of a wrapped number. A sign, a space, an exponent
    // and an empty text are refused too.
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
    // Builds a room of four seats marked ONLINE. The first check below passes with it, and each
    // later one changes a single thing, so a failure points at one condition.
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
    // Right in everything but the missing C0 property: an open room with the right fee is not
    // enough.
    RoomListEntry foreign = room(true, false, 1, "1500");
    foreign.props.erase("C0");
    EXPECT_FALSE(JoinableByRandomMatch(foreign));
}

TEST(RoomRules, RandomRoomNamesHaveTheirForm) {
    // A fixed seed, so each run sees the same 50 names and a failure can be repeated.
    Random random(5);
    for (int i = 0; i < 50; ++i) {
        std::string name = RandomRoomName(random);
        ASSERT_TRUE(name.starts_with("room#") && name.ends_with("#")) << name;
        // Drops the 5 characters of "room#" and the closing #, 6 in all: "room#42#" has 8
        // characters and leaves the 2 of "42".
        std::string digits = name.substr(5, name.size() - 6);
        // Along with the digit check below, this has to come before stoll, which throws on a text
        // without a number.
        ASSERT_FALSE(digits.empty());
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LE(std::stoll(digits), 999999998);
        EXPECT_EQ(ShownRoomName(name), "room");
    }
}

TEST(RoomRules, TheSuffixThatKeepsNamesApartIsNeverShown) {
    // Only a # with digits and a closing # at the very end is cut, so "a#b#12#" keeps its first #.
    // The digits may be missing, as in "long-name-here##". "#12#" stays whole because nothing
    // would be left to show, and "lucky7#" because it has only one #.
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

TEST(RoomRules, ARoomIsFoundByTheNamePlayersSee) {
    auto room = [](const char* name, int players, bool open = true) {
        RoomListEntry e;
        e.name = name;
        e.players = players;
        e.maxPlayers = 4;
        e.open = open;
        return e;
    };
    // Holds near misses on purpose: "friendsclub" only begins like "friends", and "twin#8888888#x"
    // does not end in a suffix, so asking for "twin#8888888#" must not find it.
    const std::vector<RoomListEntry> rooms{
        room("friends#0123456#", 1),     room("twin#1111111#", 2),        room("twin#2222222#", 1),
        room("pair#3333333#", 4),        room("pair#4444444#", 2),        room("shut#5555555#", 4),
        room("shut#6666666#", 1, false), room("friendsclub#7777777#", 1), room("twin", 3),
        room("twin#8888888#x", 1),
    };
    // The cases show the order of choice: an exact full name first, then the shown name, where a
    // single room with a free seat wins over full ones. When that leaves no choice, the message
    // lists the candidates with their players.
    struct Case {
        const char* asked;
        const char* found;    // "" for none
        const char* message;  // a part of the message when none is found
    } cases[] = {
        {"friends", "friends#0123456#", ""},
        {"friends#0123456#", "friends#0123456#", ""},  // the full name still works
        {"twin", "twin", ""},                          // an exact name comes first
        {"pair", "pair#4444444#", ""},                 // the only one of them with a free seat
        {"shut", "",
         "2 rooms are named \"shut\": shut#5555555# (4 of 4, closed), "
         "shut#6666666# (1 of 4, closed); give the full name of one."},
        {"friend", "", "There is no room with that name."},
        {"Friends", "", "There is no room with that name."},
        {"twin#8888888#", "", "There is no room with that name."},
    };
    for (const Case& c : cases) {
        const NamedRoom named = RoomByShownName(rooms, c.asked);
        // A null room counts as "", which is how the table writes that none was found.
        EXPECT_EQ(named.room ? named.room->name : "", c.found) << c.asked;
        if (!named.room) {
            EXPECT_EQ(named.message, c.message) << c.asked;
        }
    }
    // Two rooms with a free seat that show the name: neither is guessed.
    const NamedRoom twins =
        RoomByShownName({room("twin#1111111#", 2), room("twin#2222222#", 1)}, "twin");
    EXPECT_EQ(twins.room, nullptr);
    EXPECT_EQ(twins.message,
              "2 rooms are named \"twin\": twin#1111111# (2 of 4), twin#2222222# "
              "(1 of 4); give the full name of one.");
}

}  // namespace
}  // namespace fs
