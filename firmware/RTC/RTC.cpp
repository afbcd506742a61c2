#include "RTC.h"

#include <string.h>

#include "Algol.h"

static_assert(sizeof(RTC_STR) == LEN_RTC_STRUCT, "record size");

RtcCls Rtc;

#define LEAP_4 1, 0, 0, 0
#define LEAP_20 LEAP_4, LEAP_4, LEAP_4, LEAP_4, LEAP_4
const uint8_t LeapYearFlag[TOTAL_YEAR] = {LEAP_20, LEAP_20, LEAP_20, LEAP_20, LEAP_20};

const int16_t DayOfYear[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

namespace {

// Build date and time texts are at most this long (the fields of the product information block).
constexpr int kKeilTextLen = 12;

// 2100 lies beyond the table and is a common year.
bool IsLeap(int y) {
    return y >= 0 && y < TOTAL_YEAR && LeapYearFlag[y] != 0;
}

// A parsed number for an int8 field; a value too big for the field stays invalid instead of wrapping.
int8_t Field(uint32_t v) {
    return v > 127 ? -1 : static_cast<int8_t>(v);
}

// Bounded NUL-padded copy, so that the fixed-position parsing never reads past a short text.
void CopyText(const char* src, char (&dst)[kKeilTextLen + 1]) {
    int n = 0;
    for (; n < kKeilTextLen && src[n] != '\0'; ++n) dst[n] = src[n];
    for (; n <= kKeilTextLen; ++n) dst[n] = '\0';
}

}  // namespace

uint8_t RtcCls::DateTimeValid(const RTC_STR* pRTC) {
    uint8_t result = 0;
    if (pRTC->Year < 0 || pRTC->Year > 99) result = 1;
    if (pRTC->Month < 1 || pRTC->Month > 12) result = 2;
    if (pRTC->Day < 1 || pRTC->Day > 31) result = 3;
    if (pRTC->Hour < 0 || pRTC->Hour > 23) result = 4;
    if (pRTC->Min < 0 || pRTC->Min > 59) result = 5;
    if (pRTC->Sec < 0 || pRTC->Sec > 59) result = 6;
    if (pRTC->wYear < START_YEAR || pRTC->wYear > END_YEAR) result = 7;
    return result;
}

uint32_t RtcCls::DateTimeToSecond(RTC_STR* pRTC) {
    if (pRTC->wYear < START_YEAR) pRTC->wYear = static_cast<int16_t>(pRTC->Year + START_YEAR);
    if (DateTimeValid(pRTC) != 0) return 0;

    int y = pRTC->wYear - START_YEAR;
    uint32_t seconds = 0;
    for (int i = 0; i < y; ++i) seconds += IsLeap(i) ? ONE_LEAP_YEAR_SECOND : ONE_YEAR_SECOND;

    uint32_t day = static_cast<uint32_t>(DayOfYear[pRTC->Month - 1] + pRTC->Day - 1);
    if (IsLeap(y) && pRTC->Month >= 3) ++day;

    return seconds + day * ONE_DAY_SECOND + static_cast<uint32_t>(pRTC->Hour) * 3600u +
           static_cast<uint32_t>(pRTC->Min) * 60u + static_cast<uint32_t>(pRTC->Sec);
}

uint32_t RtcCls::KeilDateTimeToSecond(const char* pDate, const char* pTime) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[kKeilTextLen + 1];
    char time[kKeilTextLen + 1];
    CopyText(pDate, date);
    CopyText(pTime, time);

    RTC_STR rtc;
    SetBufferValue(&rtc, sizeof rtc, 0);

    // "Mmm dd yyyy": month name at 0..2, day at 4..5 (tens digit or blank at 4), year from 7.
    uint32_t year = Str2Int(date + 7);
    rtc.wYear = year > 0x7FFF ? -1 : static_cast<int16_t>(year);
    rtc.Year = year > 0x7FFF ? -1 : static_cast<int8_t>(year % 100);

    rtc.Month = 12;
    for (int m = 0; m < 12; ++m) {
        if (strstr(date, kMonths[m]) != nullptr) {
            rtc.Month = static_cast<int8_t>(m + 1);
            break;
        }
    }

    rtc.Day = static_cast<int8_t>(date[5] - '0');
    if (date[4] >= '1' && date[4] <= '3') rtc.Day = static_cast<int8_t>(rtc.Day + (date[4] - '0') * 10);

    // "hh:mm:ss".
    rtc.Hour = Field(Str2Int(time));
    rtc.Min = Field(Str2Int(time + 3));
    rtc.Sec = Field(Str2Int(time + 6));

    return DateTimeToSecond(&rtc);
}
