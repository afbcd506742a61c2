# Checks the build stamp of the product information block: the compiler's __DATE__/__TIME__ forms in UTC,
# taken from SOURCE_DATE_EPOCH or else from the last commit. Run with cmake -DSTAMP_MODULE=<BuildStamp.cmake> -P.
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

# Without SOURCE_DATE_EPOCH the stamp is the time of the checkout's last commit; SOURCE_DATE_EPOCH still wins.
find_program(GIT git)
if(GIT)
  set(repo "${CMAKE_CURRENT_BINARY_DIR}/build_stamp_repo")
  file(REMOVE_RECURSE "${repo}")
  file(MAKE_DIRECTORY "${repo}")
  set(ENV{GIT_COMMITTER_DATE} "1749843147 +0000")
  set(ENV{GIT_AUTHOR_DATE} "1749843147 +0000")
  execute_process(COMMAND ${GIT} -C "${repo}" init -q)
  execute_process(COMMAND ${GIT} -C "${repo}" -c user.name=t -c user.email=t@t commit -q --allow-empty -m stamp
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make a commit in ${repo}")
  endif()
  unset(ENV{SOURCE_DATE_EPOCH})
  t60_build_stamp(date time "${repo}")
  if(NOT date STREQUAL "Jun 13 2025" OR NOT time STREQUAL "19:32:27")
    message(FATAL_ERROR "last commit: got [${date}] [${time}], want [Jun 13 2025] [19:32:27]")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} 946684800)
  t60_build_stamp(date time "${repo}")
  if(NOT date STREQUAL "Jan  1 2000" OR NOT time STREQUAL "00:00:00")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH over the commit: got [${date}] [${time}]")
  endif()
  file(REMOVE_RECURSE "${repo}")
endif()
