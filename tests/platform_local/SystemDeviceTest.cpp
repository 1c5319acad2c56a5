/*
 * Checks the display names made from locale names, and that the local day of the year and the user
 * name hold plausible values.
 */
#include "platform/local/SystemDevice.h"

#include <gtest/gtest.h>

namespace fs {
namespace {

TEST(SystemDeviceTest, CultureNamesFromLocaleNames) {
    struct Case {
        const char* locale;
        const char* name;
    };
    // The encoding and modifier play no part in the name, and unknown codes stand for themselves.
    for (Case c :
         {Case{"en_US.UTF-8", "English (United States)"}, Case{"de_AT", "German (Austria)"},
          Case{"tr_TR.UTF-8@euro", "Turkish (Türkiye)"}, Case{"fr", "French"},
          Case{"xx_YY", "xx (YY)"}, Case{"C.UTF-8", "Invariant Language (Invariant Country)"},
          Case{"", "Invariant Language (Invariant Country)"}}) {
        EXPECT_EQ(SystemDevice::CultureNameOf(c.locale), c.name) << c.locale;
    }
}

TEST(SystemDeviceTest, DayOfYearIsInRange) {
    int day = SystemDevice().LocalDayOfYear();
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 366);
    EXPECT_FALSE(SystemDevice().UserName().empty());
}

}  // namespace
}  // namespace fs
