// The match line of `foursets sim`, written straight, is the report's JSON byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "app/MatchReport.h"

namespace fs::test {
namespace {

// Fills a record in which the name, the number of hands and the seconds vary and the other figures
// stay fixed, some of them negative. Zero hands leave handPoints empty.
SimMatch Record(const std::string& name, int hands, double seconds) {
    SimMatch m;
    m.names = {name, "CPU 1", "CPU 2", "CPU 3"};
    // The second figure falls below zero from the sixth hand on: h = 5 gives 275 and -55.
    for (int h = 0; h < hands; ++h)
        m.handPoints.push_back({55 * h, 220 - 55 * h, 0, 0});
    m.totals = {1075, 915, 890, -5};
    m.ranking = {Seat::Local, Seat::Right, Seat::Top, Seat::Left};
    m.fee = 1500;
    m.settlement = {1, 8000, true, 1075};
    m.coinsBefore = 24642500;
    m.coinsAfter = -3;
    m.experienceGained = 1075;
    m.won = 2750;
    m.lost = 7250;
    m.gameSeconds = seconds;
    return m;
}

TEST(MatchReportLine, IsTheReportsJson) {
    struct Case {
        const char* name;
        int hands;
        double seconds;
    };
    // The names cover empty text, quotes, a backslash, a tab, control characters and multi-byte
    // UTF-8. The seconds cover a whole number, many digits and a very small value.
    for (const Case& c : {Case{"root", 17, 1251.4807041883469}, Case{"", 0, 0},
                          Case{"a \"quoted\" \\ name\t", 1, 1035.0}, Case{"Çağrı 🂡", 3, 1e-7},
                          Case{"\x01\x1f", 19, 123456789.125}}) {
        const SimMatch m = Record(c.name, c.hands, c.seconds);
        EXPECT_EQ(MatchReportLine(42, m), MatchReport(42, m).dump()) << c.name;
    }
}

}  // namespace
}  // namespace fs::test
