/*
 * Pins down the calendar arithmetic and the date texts on which stored stamps rely. The first
 * tests turn dates into seconds and back and split spans into parts. The others write a date in a
 * culture's general form and read it back, then feed in texts that must be refused. Reading is
 * strict, so a stamp in another form is rejected and not taken for a different date.
 */
#include <gtest/gtest.h>

#include "platform/engine/CultureDate.h"
#include "platform/engine/LocalTime.h"

namespace fs {
namespace {

TEST(LocalTime, SecondsAndCalendarAgree) {
    // Covers the epoch itself, a leap day, a time before 1970 with a negative count, and 1 March
    // 2100, which follows a February of 28 days because 2100 is no leap year.
    for (LocalDateTime t :
         {LocalDateTime{1970, 1, 1, 0, 0, 0}, LocalDateTime{2024, 2, 29, 23, 59, 59},
          LocalDateTime{2023, 12, 31, 12, 0, 1}, LocalDateTime{1969, 7, 20, 20, 17, 40},
          LocalDateTime{2100, 3, 1, 0, 0, 0}}) {
        EXPECT_EQ(FromSeconds(ToSeconds(t)), t) << FormatIso(t);
    }
    EXPECT_EQ(AddDays({2024, 2, 28, 10, 0, 0}, 1), (LocalDateTime{2024, 2, 29, 10, 0, 0}));
    EXPECT_EQ(AddDays({2023, 2, 28, 10, 0, 0}, 1), (LocalDateTime{2023, 3, 1, 10, 0, 0}));
    EXPECT_EQ(DayOfYear({2024, 12, 31, 0, 0, 0}), 366);
}

TEST(LocalTime, SpanPartsTruncateTowardZero) {
    // -3700 is -(3600 + 60 + 40), and each part carries the sign.
    SpanParts p = PartsOf(-3700);
    EXPECT_EQ(p.days, 0);
    EXPECT_EQ(p.hours, -1);
    EXPECT_EQ(p.minutes, -1);
    EXPECT_EQ(p.seconds, -40);
    EXPECT_EQ(PartsOf(86399).days, 0);
    EXPECT_EQ(PartsOf(86400).days, 1);
    // Rounding down would give -2 days here; truncation gives -1.
    EXPECT_EQ(PartsOf(-86400 - 5).days, -1);
}

TEST(CultureDate, EveryCultureReadsBackWhatItWrites) {
    // The last name is no real culture, yet it must still read back what it writes.
    const char* cultures[] = {"English (United States)",
                              "English (United Kingdom)",
                              "German (Austria)",
                              "Turkish (Türkiye)",
                              "Korean",
                              "Chinese (Taiwan)",
                              "Hungarian",
                              "Invariant Language (Invariant Country)",
                              "xx (YY)"};
    // Five past midnight and noon are the hours that a 12-hour clock writes as 12.
    const LocalDateTime times[] = {{2024, 5, 1, 0, 5, 9},
                                   {2024, 5, 1, 12, 0, 0},
                                   {2023, 12, 31, 23, 59, 59},
                                   {2024, 2, 29, 9, 30, 0},
                                   {2001, 10, 7, 13, 45, 10}};
    for (const char* c : cultures) {
        for (const LocalDateTime& t : times) {
            const std::string text = FormatGeneralDate(t, c);
            EXPECT_EQ(ParseGeneralDate(text, c), t) << c << ": " << text;
        }
    }
    EXPECT_EQ(FormatGeneralDate({2024, 5, 1, 13, 45, 10}, "English (United States)"),
              "5/1/2024 1:45:10 PM");
    EXPECT_EQ(FormatGeneralDate({2024, 5, 1, 13, 45, 10}, "German (Germany)"),
              "01.05.2024 13:45:10");
    EXPECT_EQ(FormatGeneralDate({2024, 5, 1, 0, 5, 9}, "Invariant Language (Invariant Country)"),
              "05/01/2024 00:05:09");
}

TEST(CultureDate, TextsOfAnotherFormOrOutOfRangeAreRefused) {
    const char* us = "English (United States)";
    // After the empty and garbage texts: another culture's form, a missing AM or PM, month 13, 30
    // February, hour 13 with PM, trailing text, and hour 0 where a 12-hour clock has 12.
    for (const char* text : {"", "garbage", "01.05.2024 13:45:10", "5/1/2024 1:45:10",
                             "13/1/2024 1:45:10 PM", "2/30/2024 1:45:10 PM", "5/1/2024 13:45:10 PM",
                             "5/1/2024 1:45:10 PM extra", "5/1/2024 0:45:10 AM"}) {
        EXPECT_FALSE(ParseGeneralDate(text, us)) << text;
    }
    // A stamp written under a day-first culture does not read under a month-first one.
    EXPECT_FALSE(ParseGeneralDate(FormatGeneralDate({2024, 5, 31, 8, 0, 0}, "German (Germany)"),
                                  "Invariant Language (Invariant Country)"));
    EXPECT_EQ(ParseIso("2024-05-01T13:45:10"), (LocalDateTime{2024, 5, 1, 13, 45, 10}));
    // A space for the T, month 13, hour 24, a trailing zone letter, and a sign that keeps the year
    // four characters wide.
    for (const char* text : {"2024-05-01 13:45:10", "2024-13-01T00:00:00", "2024-05-01T24:00:00",
                             "2024-05-01T13:45:10Z", "+024-05-01T13:45:10"}) {
        EXPECT_FALSE(ParseIso(text)) << text;
    }
}

}  // namespace
}  // namespace fs
