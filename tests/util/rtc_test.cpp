// Calendar conversion: validity codes, seconds since 2000 and the build date/time texts.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "RTC.h"

namespace {

// Builds a record without checking it, so invalid dates can be made on purpose. Year is derived
// from wYear, for example 99 from 2099 and 1 from 2101; a test that needs the two to disagree
// changes one of them afterwards.
RTC_STR Record(int wYear, int month, int day, int hour = 0, int min = 0, int sec = 0) {
    RTC_STR r{};
    r.wYear = static_cast<int16_t>(wYear);
    r.Year = static_cast<int8_t>(wYear % 100);
    r.Month = static_cast<int8_t>(month);
    r.Day = static_cast<int8_t>(day);
    r.Hour = static_cast<int8_t>(hour);
    r.Min = static_cast<int8_t>(min);
    r.Sec = static_cast<int8_t>(sec);
    return r;
}

// Takes the record by value because the conversion may write a completed year into it; the
// caller's record stays as it was, and temporary or constant records can be passed.
uint32_t Seconds(RTC_STR r) {
    return Rtc.DateTimeToSecond(&r);
}

TEST(Calendar, KnownValues) {
    // Worked example: 1 March 2000 comes after 31 + 29 = 60 days, and 60 * 86400 is 5184000. The
    // century from 2000 has 36525 days, which gives 3155760000 for the first second of 2100, still
    // within 32 unsigned bits.
    struct Case {
        RTC_STR record;
        uint32_t seconds;
    } cases[] = {
        {Record(2000, 1, 1), 0},
        {Record(2000, 3, 1), 5184000},  // February 2000 has 29 days
        {Record(2001, 3, 1), 36720000},
        {Record(2024, 11, 30, 23, 59, 59), 786326399},
        {Record(2024, 12, 1), 786326400},
        {Record(2025, 6, 3, 20, 52, 27), 802299147},
        {Record(2099, 12, 31, 23, 59, 59), 3155759999u},
        {Record(2100, 1, 1), 3155760000u},
        {Record(2100, 3, 1), 3155760000u + 59u * 86400u},  // 2100 counts as a common year
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Seconds(c.record), c.seconds)
            << c.record.wYear << "-" << int(c.record.Month) << "-" << int(c.record.Day);
    }
}

TEST(Calendar, EveryDayOfTheCenturyMatchesTheHostCalendar) {
    // 1 January 2000, 00:00:00 UTC, in Unix time.
    const time_t epoch2000 = 946684800;
    // Each step is a day plus 1 h 1 min 1 s, so the time of day moves along with the date.
    for (time_t t = epoch2000; t < epoch2000 + 36525LL * 86400; t += 86400 + 3661) {
        struct tm tm;
        // UTC keeps the time zone and summer time of the host out of the comparison.
        gmtime_r(&t, &tm);
        RTC_STR r = Record(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        ASSERT_EQ(Seconds(r), static_cast<uint32_t>(t - epoch2000)) << tm.tm_year + 1900 << "/" << tm.tm_yday;
    }
}

TEST(Calendar, LeapYearTable) {
    int leapYears = 0;
    for (int i = 0; i < TOTAL_YEAR; ++i) {
        // The index counts years from 2000, which is itself a leap year, so a plain division by
        // four is enough within the table.
        EXPECT_EQ(LeapYearFlag[i], i % 4 == 0 ? 1 : 0) << i;
        leapYears += LeapYearFlag[i];
    }
    EXPECT_EQ(leapYears, 25);
}

TEST(Calendar, ValidityCodesLastFailingCheckWins) {
    // When several fields are wrong, the code of the check that ran last is returned: month 13
    // together with second 60 gives 6, not 2. The year codes 1 and 7 belong to different fields, 1
    // to Year and 7 to wYear.
    struct Case {
        RTC_STR record;
        uint8_t code;
    } cases[] = {
        {Record(2025, 6, 3, 20, 52, 27), 0},
        {Record(2024, 2, 31), 0},  // the day is not checked against its month
        {[] {
             // Record would reduce the year to two digits, so the invalid one has to be set
             // afterwards.
             auto r = Record(2025, 1, 1);
             r.Year = 100;
             return r;
         }(),
         1},
        {[] {
             auto r = Record(2025, 1, 1);
             r.Year = -1;
             return r;
         }(),
         1},
        {Record(2025, 0, 1), 2},
        {Record(2025, 13, 1), 2},
        {Record(2025, 1, 0), 3},
        {Record(2025, 1, 32), 3},
        {Record(2025, 1, 1, 24), 4},
        {Record(2025, 1, 1, -1), 4},
        {Record(2025, 1, 1, 0, 60), 5},
        {Record(2025, 1, 1, 0, 0, 60), 6},
        {Record(2025, 13, 1, 0, 0, 60), 6},
        {Record(2101, 1, 1), 7},
        {Record(2025, 13, 32, 24, 60, 60), 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rtc.DateTimeValid(&c.record), c.code);
        if (c.code != 0) {
            // An invalid record converts to 0, which is also the valid result for the first second
            // of 2000; a caller who must tell them apart needs DateTimeValid.
            EXPECT_EQ(Seconds(c.record), 0u);
        }
    }
}

TEST(Calendar, TwoDigitYearCompletesTheRecord) {
    RTC_STR r = Record(2099, 12, 31, 23, 59, 59);
    r.wYear = 1999;  // below 2000: taken from Year (99)
    // Called directly and not through Seconds, whose copy would hide the change to wYear checked
    // next.
    EXPECT_EQ(Rtc.DateTimeToSecond(&r), 3155759999u);
    EXPECT_EQ(r.wYear, 2099);

    RTC_STR s = Record(2025, 6, 3, 20, 52, 27);
    s.wYear = 0;
    EXPECT_EQ(Rtc.DateTimeToSecond(&s), 802299147u);
    EXPECT_EQ(s.wYear, 2025);
}

// Days are simply added to the start of the month. February 2024 has 29, so day 31 falls two days
// after its end.
TEST(Calendar, February31stIsMarch2nd) {
    EXPECT_EQ(Seconds(Record(2024, 2, 31)), Seconds(Record(2024, 3, 2)));
}

TEST(BuildTime, TextsToSeconds) {
    // A result of 0 stands for rejected texts as well as for "Jan  1 2000" at midnight, as the
    // rows show.
    struct Case {
        const char* date;
        const char* time;
        uint32_t seconds;
    } cases[] = {
        {"Jun  3 2025", "20:52:27", 802299147},
        {"Nov 30 2024", "23:59:59", 786326399},
        {"Dec  1 2024", "00:00:00", 786326400},
        {"Jan  1 2000", "00:00:00", 0},
        {"Feb 29 2024", "12:00:00", 762523200},
        {"Mar 13 2025", "01:02:03", 795142923},
        {"Xyz 13 2025", "01:02:03", 818902923},  // unknown month name: December
        {"Jun 32 2025", "00:00:00", 0},          // invalid day
        {"Jun  3 2025", "24:00:00", 0},          // invalid hour
        {"Jun  3 2025", "300:00:00", 0},         // does not wrap into a valid hour
        {"Jun  3 2101", "00:00:00", 0},
        {"Jun", "20", 0},  // too short: nothing is read past the text
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rtc.KeilDateTimeToSecond(c.date, c.time), c.seconds) << c.date << " " << c.time;
    }
}

TEST(BuildTime, ReadsAtMostTwelveCharactersOfAField) {
    // An unterminated 12-character field followed by more text: the text after it is not part of the date.
    struct {
        char date[12];
        char after[8];
    } field;
    // Exactly 12 characters are copied, the last one a blank, so no zero ends the date. Reading on
    // would run into the second text, which begins with another month name.
    memcpy(field.date, "Jun  3 2025 ", 12);
    memcpy(field.after, "Jan 9999", 8);
    EXPECT_EQ(Rtc.KeilDateTimeToSecond(field.date, "20:52:27"), 802299147u);
}

}  // namespace
