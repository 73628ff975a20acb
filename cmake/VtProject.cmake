# Helpers shared by every library of the tree.
#
# vt_library(<name> [HOT] [DEPS <targets...>])
#   A static library from src/*.cpp of the current folder, public headers in
#   include/ (included as <name/header.h>). HOT: code of the physics step,
#   compiled with the optimiser's full set in optimised builds and without
#   errno from the maths functions (their results stay the same), and with
#   its link-time code beside the ordinary one where VT_LTO_ACTIVE.
#
# vt_lto_program(<target>)
#   Links a program with link-time optimisation of the HOT libraries (where
#   VT_LTO_ACTIVE; GCC's linker plug-in needs the BFD linker).
#
# vt_tests(<name> [NO_REPORTS] [DEPS <targets...>] [E2E_INPUT <patterns...>]
#          [E2E_FIXED_PORTS <patterns...>] [E2E_ALONE <patterns...>])
#   Test executables from tests/ of the current folder, one per label:
#     tests/*_test.cpp     label unit   -> <name>_tests
#     tests/*_gltest.cpp   label gl     -> <name>_gltests  (needs DISPLAY)
#     tests/*_nettest.cpp  label net    -> <name>_nettests (loopback only)
#     tests/*_e2etest.cpp  label e2e    -> <name>_e2etests
#   Each GoogleTest case becomes one CTest test, found when ctest runs.
#   NO_REPORTS: the tests do not link the base library's report capture
#   (the platform layers sit below the base library).
#   An end-to-end test runs on a virtual display of its own, beside the
#   other tests, and runs its programs on free ports: where the machine
#   gives a test no network of its own, the tests beside it share its
#   loopback. E2E_INPUT: GoogleTest patterns (`Suite.*`, `Suite.Test`, `*`)
#   of the end-to-end tests that press keys or move the pointer: they run one
#   at a time on the display test.sh keeps for them (a test that presses a
#   key on a display of its own fails, saying so); they never have a
#   network of their own. E2E_FIXED_PORTS: the others that must run a
#   program on the ports of the shipped settings (not free ones): one at a
#   time among themselves and with the tests that press keys (one of those
#   may take the shipped ports too, as `./run.sh` run as a user does).
#   E2E_ALONE: those that measure the whole process or the machine's real
#   time: with no other test beside them.

function(vt_library name)
  cmake_parse_arguments(A "HOT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(NOT srcs)
    # Nothing built yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    if(A_DEPS)
      target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_HOT)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O3> -fno-math-errno)
    if(VT_LTO_ACTIVE)
      target_compile_options(${name} PRIVATE -flto=auto -ffat-lto-objects)
    endif()
  endif()
endfunction()

function(vt_lto_program target)
  if(VT_LTO_ACTIVE)
    # The floating-point rule of every compile holds in the link's code too.
    target_link_options(${target} PRIVATE -flto=auto -fuse-ld=bfd -ffp-contract=off)
  endif()
endfunction()

function(vt_tests name)
  if(NOT VT_TESTS OR VT_FUZZ_ENGINE STREQUAL "libfuzzer")
    return()
  endif()
  cmake_parse_arguments(A "NO_REPORTS" "" "DEPS;E2E_INPUT;E2E_FIXED_PORTS;E2E_ALONE" ${ARGN})
  set(kits testkit testkit_reports)
  if(A_NO_REPORTS)
    set(kits testkit)
  endif()
  set(kinds "test:unit:tests" "gltest:gl:gltests" "nettest:net:nettests" "e2etest:e2e:e2etests")
  foreach(k IN LISTS kinds)
    string(REPLACE ":" ";" parts "${k}")
    list(GET parts 0 suffix)
    list(GET parts 1 label)
    list(GET parts 2 exe)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_${suffix}.cpp)
    if(NOT srcs)
      continue()
    endif()
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    set(target ${name}_${exe})
    add_executable(${target} ${srcs} ${helpers})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${name} ${A_DEPS} ${kits} GTest::gtest GTest::gtest_main GTest::gmock)
    # Test code is mostly assertion macros: compiled unoptimised and without
    # debug information it builds three times faster, while the libraries
    # under test keep the build type's optimisation.
    if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
      target_compile_options(${target} PRIVATE -O0 -g0)
    endif()
    # Most of a test file's compile time is parsing gtest, gmock and the
    # headers under test: a test program's files are compiled in batches of
    # one translation unit each. A file's helpers sit in its own anonymous
    # namespace and need names of their own within the program; the warning
    # on fixtures in anonymous namespaces speaks of the batch, not the file.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${VT_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 16)
    if(VT_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    target_compile_definitions(${target} PRIVATE
      VT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    # Tests hear nothing: OpenAL mixes on its null backend, SDL on its dummy
    # (one variable in each property: the test discovery passes a list on
    # flattened, and the second variable was lost).
    if(NOT label STREQUAL "e2e")
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}."
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300 ENVIRONMENT "ALSOFT_DRIVERS=null" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
      continue()
    endif()
    # End-to-end tests start through the launcher, which gives each a
    # display (testkit/e2e-display.sh). They are the longest chain of the
    # run: they start first (COST).
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/testkit/e2e-display.sh)
    list(JOIN A_E2E_INPUT ":" input)
    list(JOIN A_E2E_FIXED_PORTS ":" ports)
    list(JOIN A_E2E_ALONE ":" alone)
    # Those that drive the one keyboard and pointer: one at a time, on the
    # display test.sh keeps for them, on the machine's own loopback.
    if(input)
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}."
        TEST_FILTER "${input}"
        # The launcher's own word (it takes it off): the test presses keys.
        EXTRA_ARGS --vt-e2e-input
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300 RESOURCE_LOCK e2e_display COST 1000 ENVIRONMENT "ALSOFT_DRIVERS=null" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
    endif()
    # Those on the shipped settings' ports: one at a time among themselves
    # and with those that press keys, each on its own display.
    if(ports)
      set(filter "${ports}")
      if(input)
        string(APPEND filter "-${input}")
      endif()
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}."
        TEST_FILTER "${filter}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300 RESOURCE_LOCK e2e_display COST 1000 ENVIRONMENT "ALSOFT_DRIVERS=null" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
    endif()
    # Those that measure the whole process or the machine's real time (the
    # heap, the sound mix, a peer's silence): on their own display, with no
    # other test running beside them.
    if(alone)
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}."
        TEST_FILTER "${alone}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300 RUN_SERIAL TRUE ENVIRONMENT "ALSOFT_DRIVERS=null" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
    endif()
    # The rest: side by side, each on its own display.
    set(filter "")
    foreach(taken IN ITEMS input ports alone)
      if(${taken})
        if(filter)
          string(APPEND filter ":${${taken}}")
        else()
          set(filter "-${${taken}}")
        endif()
      endif()
    endforeach()
    if(NOT filter STREQUAL "-*")
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}."
        TEST_FILTER "${filter}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} TIMEOUT 300 COST 1000 ENVIRONMENT "ALSOFT_DRIVERS=null" ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
    endif()
  endforeach()
endfunction()

# vt_link(<name> <libs...>): link outside libraries to a vt_library, whether
# it has sources yet or is still headers only.
function(vt_link name)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
