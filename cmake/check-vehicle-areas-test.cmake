# The vehicle's areas on a copy of the tree's engine/vehicle: each area is a
# library on areas written before it in engine/vehicle/CMakeLists.txt (tyres
# and driveline both on core, so the order is a tree, not a line); the copy
# passes the loop check, and an include that goes back up (a lower area
# including a header of a higher one) makes it fail, naming both areas.
#
#   cmake -DROOT=<tree> -DWORK=<scratch folder> -P cmake/check-vehicle-areas-test.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DWORK=<scratch folder> -P check-vehicle-areas-test.cmake")
endif()
set(check "${CMAKE_CURRENT_LIST_DIR}/check-layers.cmake")
set(vehicle "${ROOT}/engine/vehicle")
set(failures 0)
include("${CMAKE_CURRENT_LIST_DIR}/check-layers-expect.cmake")

# The areas in their written order, bottom first (the plug-in library is a
# library of its own below the track, not an area).
written_areas("${vehicle}" areas plugin)
list(LENGTH areas n)

# Each area: its own library, on areas written before it (every area but the
# first on at least one) and on none written after it, with sources, headers
# and tests of its own.
set(before "")
foreach(a IN LISTS areas)
  file(READ "${vehicle}/${a}/CMakeLists.txt" area_text)
  # (HOT: built for speed, see VtProject.cmake.)
  if(NOT area_text MATCHES "vt_library\\(vehicle_${a}[ \n]+(HOT[ \n]+)?DEPS ([^)]*)\\)")
    message("FAILED ${a}: no vt_library(vehicle_${a} DEPS ...)")
    math(EXPR failures "${failures} + 1")
  else()
    string(REGEX MATCHALL "vehicle_[a-z]+" named "${CMAKE_MATCH_2}")
    list(REMOVE_ITEM named vehicle_plugin)
    if(before AND NOT named)
      message("FAILED ${a}: vehicle_${a} stands on no area below it")
      math(EXPR failures "${failures} + 1")
    endif()
    foreach(d IN LISTS named)
      string(REGEX REPLACE "^vehicle_" "" d "${d}")
      if(NOT d IN_LIST before)
        message("FAILED ${a}: vehicle_${a} stands on ${d}, which is not below it")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endif()
  foreach(part src include/engine/vehicle tests)
    file(GLOB got "${vehicle}/${a}/${part}/*")
    if(NOT got)
      message("FAILED ${a}: nothing in ${part}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  list(APPEND before ${a})
endforeach()

# The loop check on a copy of engine/vehicle as it is (passes), then with
# one include that goes back up per case: "area/src/file|header|upper area".
set(cases
  "core/src/vpartsettings.cpp|vtiremodel.h|tyres"
  "driveline/src/vengine.cpp|vcar.h|car"
  "parts/src/vsteer.cpp|vwheel.h|chassis"
  "tyres/src/vtiremodel.cpp|vbody.h|chassis"
  "chassis/src/vbody.cpp|vcarstats.h|car")
expect_back_up_includes("${ROOT}" "${WORK}" vehicle "${cases}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) of the vehicle's areas failed")
endif()
message("${n} vehicle areas, each on areas below it; an include back up fails the loop check")
