# The session's areas on a copy of the tree's engine/session: each area is a
# library on the one below it, in the order engine/session/CMakeLists.txt
# adds them; the copy passes the loop check, and an include that goes back
# up (a lower area including a header of a higher one) makes it fail, naming
# both areas.
#
#   cmake -DROOT=<tree> -DWORK=<scratch folder> -P cmake/check-session-areas-test.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DWORK=<scratch folder> -P check-session-areas-test.cmake")
endif()
set(check "${CMAKE_CURRENT_LIST_DIR}/check-layers.cmake")
set(session "${ROOT}/engine/session")
set(failures 0)
include("${CMAKE_CURRENT_LIST_DIR}/check-layers-expect.cmake")

# The areas in their written order, bottom first.
written_areas("${session}" areas)
list(LENGTH areas n)

# Each area: its own library, on the area below it, with sources, headers
# and tests of its own.
set(below "")
foreach(a IN LISTS areas)
  file(READ "${session}/${a}/CMakeLists.txt" area_text)
  if(NOT area_text MATCHES "vt_library\\(session_${a}[ \n]+DEPS ([^)]*)\\)")
    message("FAILED ${a}: no vt_library(session_${a} DEPS ...)")
    math(EXPR failures "${failures} + 1")
  elseif(below AND NOT CMAKE_MATCH_1 MATCHES "(^| )session_${below}( |$)")
    message("FAILED ${a}: session_${a} does not stand on session_${below}")
    math(EXPR failures "${failures} + 1")
  endif()
  foreach(part src include/engine/session tests)
    file(GLOB got "${session}/${a}/${part}/*")
    if(NOT got)
      message("FAILED ${a}: nothing in ${part}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  set(below ${a})
endforeach()

# The loop check on a copy of engine/session as it is (passes), then with one
# include that goes back up per case: "area/src/file|header|upper area".
set(cases
  "hud/src/vview.cpp|vrace.h|race"
  "race/src/vrace.cpp|vrobot.h|ai"
  "records/src/vlog.cpp|vlaptiming.h|race"
  "core/src/vtime.cpp|vsplash.h|hud")
expect_back_up_includes("${ROOT}" "${WORK}" session "${cases}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) of the session's areas failed")
endif()
message("${n} session areas, each on the one below; an include back up fails the loop check")
