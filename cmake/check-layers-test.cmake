# The loop check (check-layers.cmake) on small trees made here: each tree
# either passes or fails with the message that names its loop.
#
#   cmake -DWORK=<scratch folder> -P cmake/check-layers-test.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT WORK)
  message(FATAL_ERROR "usage: cmake -DWORK=<scratch folder> -P check-layers-test.cmake")
endif()
set(check "${CMAKE_CURRENT_LIST_DIR}/check-layers.cmake")
set(failures 0)

# A tree from "path=text" entries ('|' stands for a line end).
function(make_tree name)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 text)
    string(REPLACE "|" "\n" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/check-layers-expect.cmake")

# Runs the check on the tree made by make_tree(name ...).
function(expect_check name expect)
  expect_layers("${WORK}/${name}" ${name} "${expect}")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# Two libraries in order, an umbrella over both, outside packages ignored.
make_tree(clean
  "CMakeLists.txt=add_subdirectory(a)|add_subdirectory(b)|add_library(ab INTERFACE)|target_link_libraries(ab INTERFACE a b)"
  "a/CMakeLists.txt=vt_library(a DEPS Threads::Threads)"
  "a/include/a/x.h=#pragma once"
  "a/src/x.cpp=#include <a/x.h>|#include <vector>"
  "b/CMakeLists.txt=vt_library(b\n  DEPS a)"
  "b/include/b/y.h=#include <a/x.h>"
  "b/src/y.cpp=#include <b/y.h>|#include \"private.h\""
  "b/src/private.h=#pragma once")
expect_check(clean pass)

# Each library names the other.
make_tree(deps_loop
  "a/CMakeLists.txt=vt_library(a DEPS b)"
  "b/CMakeLists.txt=vt_library(b DEPS a)")
expect_check(deps_loop "loop in the CMake dependencies: a -> b -> a")

# A library includes a header of one that depends on it, through a third.
make_tree(include_back
  "a/CMakeLists.txt=vt_library(a)"
  "a/src/x.cpp=#include <c/z.h>"
  "b/CMakeLists.txt=vt_library(b DEPS a)"
  "b/include/b/y.h=#pragma once"
  "c/CMakeLists.txt=vt_library(c DEPS b)"
  "c/include/c/z.h=#pragma once")
expect_check(include_back "a includes a header of c, which depends on a (c -> b -> a)")

# A header climbing out of its folder is the library's whose folder holds it.
make_tree(relative_climb
  "a/CMakeLists.txt=vt_library(a)"
  "a/include/a/x.h=#include \"../../../b/src/hidden.h\""
  "b/CMakeLists.txt=vt_library(b DEPS a)"
  "b/src/hidden.h=#pragma once")
expect_check(relative_climb "a includes a header of b")

# Areas of one library, all included as <m/x.h> from their own folders, and
# an umbrella m over them.
set(areas
  "m/CMakeLists.txt=set(parts m_one m_two)|add_subdirectory(one)|add_subdirectory(two)|add_library(m INTERFACE)|target_link_libraries(m INTERFACE \${parts})"
  "m/one/CMakeLists.txt=vt_library(m_one)"
  "m/one/include/m/one.h=#pragma once"
  "m/two/CMakeLists.txt=vt_library(m_two DEPS m_one)"
  "m/two/include/m/two.h=#include <m/one.h>")
make_tree(areas_in_order ${areas} "m/one/src/one.cpp=#include <m/one.h>")
expect_check(areas_in_order pass)
make_tree(areas_back ${areas} "m/one/src/one.cpp=#include <m/two.h>")
expect_check(areas_back "m_one includes a header of m_two, which depends on m_one")
# A library above the umbrella, included back from an area.
make_tree(areas_through_umbrella ${areas}
  "c/CMakeLists.txt=vt_library(c DEPS m)"
  "c/include/c/z.h=#pragma once"
  "m/one/src/one.cpp=#include <c/z.h>")
expect_check(areas_through_umbrella "m_one includes a header of c, which depends on m_one (c -> m -> m_one)")

# Two libraries that include each other without naming each other.
make_tree(includes_only
  "p/CMakeLists.txt=vt_library(p)"
  "p/include/p/a.h=#include <q/b.h>"
  "q/CMakeLists.txt=vt_library(q)"
  "q/include/q/b.h=#pragma once"
  "q/src/b.cpp=#include <p/a.h>")
expect_check(includes_only "loop between libraries through their includes")

# Build folders are not part of the tree.
make_tree(build_left_out
  "a/CMakeLists.txt=vt_library(a)"
  "build/CMakeLists.txt=vt_library(a DEPS a)")
expect_check(build_left_out pass)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the loop check failed")
endif()
message("the loop check passes clean trees and names every loop")
