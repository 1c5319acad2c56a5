/*
 * Checks seat keys at moments passed in as plain numbers, so no test has to wait. A key is issued
 * for a seat, the seat is held for a grace, and redeeming the key gives the seat's number or
 * nothing.
 */
#include <gtest/gtest.h>

#include "protocol/SeatKeys.h"

namespace fs::test {
namespace {

using protocol::SeatKeys;

TEST(SeatKeys, AKeyOpensOnlyItsSeatOnceWithinTheGrace) {
    SeatKeys keys;
    const std::string two = keys.Issue(2);
    const std::string three = keys.Issue(3);
    ASSERT_EQ(two.size(), 64u);
    EXPECT_NE(two, three);

    // Held from 100 for 60, the seat's grace ends at 160: 159.9 is still in time, while the next
    // test has 160.0 refused.
    keys.Hold(2, 100.0, 60.0);
    EXPECT_TRUE(keys.Held(2, 159.9));
    EXPECT_FALSE(keys.Held(3, 120.0));  // still connected
    EXPECT_EQ(keys.Redeem(two, 159.9), 2);
    EXPECT_EQ(keys.Redeem(two, 159.9), std::nullopt);  // used up
    EXPECT_EQ(keys.Redeem(three, 500.0), 3);           // connected seats have no deadline
}

TEST(SeatKeys, RefusesWhatOpensNoHeldSeat) {
    struct Case {
        const char* name;
        double at;
        bool reissue;
        bool forget;
        bool otherRoom;
        std::string change;  // replaces the key's first character when not empty
    };
    for (const Case& c : {
             Case{"after the grace", 160.0, false, false, false, ""},
             Case{"long after the grace", 1e6, false, false, false, ""},
             Case{"an older key of the seat", 120.0, true, false, false, ""},
             Case{"a seat given up", 120.0, false, true, false, ""},
             Case{"another room's seat", 120.0, false, false, true, ""},
             Case{"one digit changed", 120.0, false, false, false, "x"},
         }) {
        SeatKeys room;
        SeatKeys other;
        // For another room's seat the key comes from `other`, and `room` holds seat 2 without
        // having issued a key for it.
        std::string key = c.otherRoom ? other.Issue(2) : room.Issue(2);
        if (!c.otherRoom)
            other.Issue(2);
        if (c.reissue)
            room.Issue(2);
        room.Hold(2, 100.0, 60.0);
        if (c.forget)
            room.Forget(2);
        // The new character has to differ from the old one, or the key would stay valid.
        if (!c.change.empty())
            key[0] = key[0] == 'x' ? 'y' : c.change[0];
        EXPECT_EQ(room.Redeem(key, c.at), std::nullopt) << c.name;
        EXPECT_EQ(room.Redeem("", c.at), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace fs::test
