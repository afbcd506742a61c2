# t60_build_stamp(<date_var> <time_var>): the build moment in the forms of the compiler's __DATE__
# ("Jun  3 2025", day blank-padded) and __TIME__ ("20:52:27"), in UTC. string(TIMESTAMP) takes the moment from
# SOURCE_DATE_EPOCH when it is set, which makes images reproducible. Month names are spelled out here so that
# no locale can change them.
function(t60_build_stamp date_var time_var)
  string(TIMESTAMP stamp "%Y %m %d %H:%M:%S" UTC)
  string(REPLACE " " ";" parts "${stamp}")
  list(GET parts 0 year)
  list(GET parts 1 month)
  list(GET parts 2 day)
  list(GET parts 3 time)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  string(REGEX REPLACE "^0" " " day "${day}")
  set(${date_var} "${month_name} ${day} ${year}" PARENT_SCOPE)
  set(${time_var} "${time}" PARENT_SCOPE)
endfunction()
