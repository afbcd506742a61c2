# t60_build_stamp(<date_var> <time_var> [<source_dir>]): the build moment in the forms of the compiler's
# __DATE__ ("Jun  3 2025", day blank-padded) and __TIME__ ("20:52:27"), in UTC. The moment is
# SOURCE_DATE_EPOCH when it is set, else the time of the last commit of the git checkout at <source_dir>, so
# that two builds of one commit give the same image and configuring again recompiles nothing; only outside a
# git checkout is it the moment of configuring. Month names are spelled out here so that no locale can change
# them.
function(t60_build_stamp date_var time_var)
  set(source_dir "${ARGV2}")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "" AND NOT source_dir STREQUAL "")
    t60_last_commit_time("${source_dir}" epoch)
  endif()
  if(epoch STREQUAL "")
    string(TIMESTAMP stamp "%Y %m %d %H:%M:%S" UTC)
  else()
    # string(TIMESTAMP) takes its moment from SOURCE_DATE_EPOCH; set it for the call only.
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP stamp "%Y %m %d %H:%M:%S" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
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

# t60_last_commit_time(<source_dir> <out_var>): seconds since 1970 of the commit checked out at <source_dir>
# (its committer time), or "" when it is no git checkout or git is missing.
function(t60_last_commit_time source_dir out_var)
  set(${out_var} "" PARENT_SCOPE)
  find_program(T60_GIT git)
  if(NOT T60_GIT)
    return()
  endif()
  execute_process(COMMAND ${T60_GIT} -C "${source_dir}" log -1 --format=%ct
                  OUTPUT_VARIABLE seconds ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed AND seconds MATCHES "^[0-9]+$")
    set(${out_var} "${seconds}" PARENT_SCOPE)
  endif()
endfunction()

# t60_git_head_file(<source_dir> <out_var>): the file git rewrites whenever the checked-out commit changes (the
# reflog of HEAD), for the build to configure again and take the new commit's time; "" when there is none.
function(t60_git_head_file source_dir out_var)
  set(${out_var} "" PARENT_SCOPE)
  find_program(T60_GIT git)
  if(NOT T60_GIT)
    return()
  endif()
  execute_process(COMMAND ${T60_GIT} -C "${source_dir}" rev-parse --path-format=absolute --git-path logs/HEAD
                  OUTPUT_VARIABLE path ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed AND EXISTS "${path}")
    set(${out_var} "${path}" PARENT_SCOPE)
  endif()
endfunction()
