# CONTRIBUTING's examples name what the build really has: the CTest test and
# the fuzz replay of its naming table, the labels of its table, the
# benchmarks it names in their files, and the files the build makes in data/.
#   cmake -DROOT=<source> -DBUILD=<build> -DCTEST=<ctest> -P check_contributing.cmake
file(READ ${ROOT}/CONTRIBUTING.md doc)
set(failed "")

execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE tests RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest -N failed: ${rc}")
endif()
foreach(name IN ITEMS tessel_core_base.QInfo.ReferencesInheritChildren fuzz.qinfo)
  string(FIND "${doc}" "`${name}`" at)
  if(at EQUAL -1)
    string(APPEND failed "CONTRIBUTING no longer names ${name}\n")
  endif()
  string(REGEX MATCH ": ${name}\n" found "${tests}")
  if(NOT found)
    string(APPEND failed "CONTRIBUTING names ${name}, which is no CTest test\n")
  endif()
endforeach()

# The labels: the table's first column against what CTest has.
execute_process(COMMAND ${CTEST} --print-labels WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE printed)
string(REGEX MATCHALL "\n  [a-z0-9]+" have "${printed}")
list(TRANSFORM have REPLACE "\n  " "")
list(SORT have)
string(REGEX MATCH "Test labels:.*\n\nEach library" table "${doc}")
string(REGEX MATCHALL "\n\\| [a-z0-9]+ \\|" listed "${table}")
list(TRANSFORM listed REPLACE "[\n| ]" "")
list(REMOVE_ITEM listed label)
list(SORT listed)
if(NOT have STREQUAL listed)
  string(APPEND failed "labels: CONTRIBUTING lists '${listed}', CTest has '${have}'\n")
endif()

# The benchmarks named with their files.
foreach(pair IN ITEMS "BM_QInfo_Parse;qinfo_bench.cpp" "BM_MusicSongStartVsSndfile;vmusicmanager_bench.cpp"
                      "BM_CanvasBlitFullWindow;canvas_bench.cpp")
  list(GET pair 0 bench)
  list(GET pair 1 source)
  file(READ ${ROOT}/bench/${source} text)
  string(FIND "${text}" "BENCHMARK(${bench})" at)
  if(at EQUAL -1)
    string(APPEND failed "${bench} is not in bench/${source}\n")
  endif()
endforeach()

# The build's files in data/: each named in the layout's data/ row exists.
string(REGEX MATCH "\\| `data/` \\|[^\n]*" row "${doc}")
foreach(f IN ITEMS fonts/ images/loading_busy.tga images/smoke.tga images/spark.tga images/skidmark.tga
                   images/snowflake.tga images/rain01.tga images/race.tga images/standings.tga
                   images/flag_wrongdir.tga images/lightflare.tga images/flare0.bmp images/flare4.bmp
                   images/loading.jpg images/splash.tga images/hud_dial.tga images/pacenotes/
                   images/bestline.tga images/car_indicator.tga audio/horn_lo.wav audio/horn_hi.wav
                   audio/starter.wav audio/shift_miss.wav audio/heli_inside.wav audio/impact_concrete.wav
                   audio/scratch_concrete.wav music/song.wav)
  if(NOT EXISTS ${ROOT}/data/${f})
    string(APPEND failed "the build did not make data/${f}\n")
  endif()
  get_filename_component(leaf ${f} NAME)
  if(f MATCHES "/$")
    string(REGEX REPLACE "/$" "" leaf ${f})
    get_filename_component(leaf ${leaf} NAME)
    set(leaf "${leaf}/")
  endif()
  string(REGEX REPLACE "(loading_|flag_|hud_)[a-z]+" "\\1*" shown ${leaf})
  string(REGEX REPLACE "flare[0-4]" "flare0" shown ${shown})
  string(FIND "${row}" "${shown}" at)
  if(at EQUAL -1)
    string(APPEND failed "data/${f} is made but CONTRIBUTING does not list it (${shown})\n")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
