# What the tests of the loop check share: run it on a tree and compare its
# verdict. `check` is the path of check-layers.cmake; each case that does not
# hold prints why and adds one to `failures`.

# Runs the check on the tree at root; expect is "pass" or a text its report
# must hold. label names the tree in a failure.
function(expect_layers root label expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report "${out}${err}")
  if(expect STREQUAL "pass")
    if(NOT rc EQUAL 0)
      message("FAILED ${label}: expected no loop, got:\n${report}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${report}" "${expect}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message("FAILED ${label}: expected a failure naming '${expect}', got (exit ${rc}):\n${report}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# The areas a folder's CMakeLists.txt adds, in their written order (bottom
# first), without those listed after it; fails when fewer than two are left.
function(written_areas dir out)
  file(READ "${dir}/CMakeLists.txt" text)
  string(REGEX MATCHALL "add_subdirectory\\(([a-z]+)\\)" adds "${text}")
  set(areas)
  foreach(a IN LISTS adds)
    string(REGEX REPLACE "add_subdirectory\\(([a-z]+)\\)" "\\1" a "${a}")
    if(NOT a IN_LIST ARGN)
      list(APPEND areas ${a})
    endif()
  endforeach()
  list(LENGTH areas n)
  if(n LESS 2)
    message(FATAL_ERROR "${dir}/CMakeLists.txt adds ${n} area(s)")
  endif()
  set(${out} ${areas} PARENT_SCOPE)
endfunction()

# The loop check on a copy of <root>/engine/<name> in work (passes), then
# with one include that goes back up per case, "area/src/file|header|upper
# area": each must fail naming "<name>_<lower> includes a header of
# <name>_<upper>".
function(expect_back_up_includes root work name cases)
  set(tree "${work}/tree")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${tree}/engine")
  file(COPY "${root}/engine/${name}" DESTINATION "${tree}/engine")
  expect_layers("${tree}" "the copy" pass)
  foreach(c IN LISTS cases)
    string(REPLACE "|" ";" parts "${c}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    list(GET parts 2 upper)
    string(REGEX REPLACE "/.*" "" lower "${file}")
    set(path "${tree}/engine/${name}/${file}")
    file(READ "${path}" original)
    file(WRITE "${path}" "#include <engine/${name}/${header}>\n${original}")
    expect_layers("${tree}" "${c}" "${name}_${lower} includes a header of ${name}_${upper}")
    file(WRITE "${path}" "${original}")
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()
