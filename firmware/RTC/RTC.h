/* Calendar conversion: date-time records and seconds since 2000-01-01 00:00:00 (Gregorian, years 2000..2099,
 * 2100 admitted as the upper bound). The unit keeps no running clock; this turns the build time of the
 * product information block into the number the version text reports. */
#pragma once
#include <stdint.h>

#define START_YEAR 2000
#define TOTAL_YEAR 100
#define END_YEAR 2100
#define ONE_DAY_SECOND 86400
#define ONE_YEAR_DAY 365
#define ONE_YEAR_SECOND 31536000
#define ONE_LEAP_YEAR_SECOND 31622400
#define LEN_RTC_STRUCT 16

typedef struct {
    int8_t Year;   /* within the century, 0..99 */
    int8_t Month;  /* 1..12 */
    int8_t Day;    /* 1..31 */
    int8_t Hour;   /* 0..23 */
    int8_t Min;    /* 0..59 */
    int8_t Sec;    /* 0..59 */
    int16_t wYear; /* full year, 2000..2100 */
    int16_t yDay;
    int8_t Week;
    int8_t Leap;
    uint32_t RtcSecond;
} RTC_STR;

extern const uint8_t LeapYearFlag[TOTAL_YEAR]; /* 1 when 2000 + i is a leap year */
extern const int16_t DayOfYear[13];            /* days before the first of each month, common year */

class RtcCls {
  public:
    /* 0 when valid; else the code of the last failing check: 1 Year, 2 Month, 3 Day, 4 Hour, 5 Min, 6 Sec,
     * 7 wYear. The day is not checked against its month. */
    uint8_t DateTimeValid(const RTC_STR* pRTC);
    /* Seconds since 2000-01-01 00:00:00, 0 for an invalid record. A wYear below 2000 is first completed from
     * Year in the record. */
    uint32_t DateTimeToSecond(RTC_STR* pRTC);
    /* Build date "Jun  3 2025" and time "20:52:27" (the compiler's __DATE__/__TIME__ forms) to seconds since
     * 2000; 0 when they do not give a valid date-time. Reads at most 12 characters of each text. */
    uint32_t KeilDateTimeToSecond(const char* pDate, const char* pTime);
};

extern RtcCls Rtc;
