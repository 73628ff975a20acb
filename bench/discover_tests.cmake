# Read by ctest (the bench folder's test include file): one test per
# benchmark the program holds, each running the benchmark's one short pass
# (VT_BENCH_QUICK). Those that need OpenGL open their window on the test
# display (DISPLAY, as ./test.sh gives every test).
if(NOT EXISTS "${bench_exe}")
  add_test(bench.NotBuilt "${CMAKE_COMMAND}" -E echo "benchmarks not built: ${bench_exe}")
  set_tests_properties(bench.NotBuilt PROPERTIES LABELS bench WILL_FAIL TRUE)
  return()
endif()
execute_process(COMMAND "${bench_exe}" --benchmark_list_tests=true
  OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE listed WORKING_DIRECTORY "${bench_dir}")
if(NOT listed EQUAL 0)
  add_test(bench.List "${bench_exe}" --benchmark_list_tests=true)
  set_tests_properties(bench.List PROPERTIES LABELS bench)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  # Variants of one benchmark (arguments, settings) run in its one test.
  if(line MATCHES "^(BM_[A-Za-z0-9_]+)")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
foreach(name IN LISTS names)
  add_test(bench.${name} "${bench_exe}" "--benchmark_filter=^${name}(/|$)")
  set_tests_properties(bench.${name} PROPERTIES
    LABELS bench TIMEOUT 300 WORKING_DIRECTORY "${bench_dir}"
    ENVIRONMENT "VT_BENCH_QUICK=1;ALSOFT_DRIVERS=null;SDL_AUDIODRIVER=dummy")
endforeach()
