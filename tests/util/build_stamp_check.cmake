# Checks the build stamp of the product information block: the compiler's __DATE__/__TIME__ forms in UTC,
# taken from SOURCE_DATE_EPOCH. Run with cmake -DSTAMP_MODULE=<BuildStamp.cmake> -P.
include(${STAMP_MODULE})
set(cases
  "1748983947|Jun  3 2025|20:52:27"
  "1749843147|Jun 13 2025|19:32:27"
  "946684800|Jan  1 2000|00:00:00"
  "1735689599|Dec 31 2024|23:59:59"
  "1709164800|Feb 29 2024|00:00:00")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 epoch)
  list(GET fields 1 want_date)
  list(GET fields 2 want_time)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  t60_build_stamp(date time)
  if(NOT date STREQUAL want_date OR NOT time STREQUAL want_time)
    message(FATAL_ERROR "epoch ${epoch}: got [${date}] [${time}], want [${want_date}] [${want_time}]")
  endif()
endforeach()
