# Runs the sample track generator into a scratch folder and checks that it
# writes the committed files byte for byte.
#   cmake -DGEN=<make_sample_track> -DOUT=<scratch> -DREF=<data/tracks> -P check_rebuild.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GEN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${rc}")
endif()
file(GLOB_RECURSE made RELATIVE ${OUT}/ringwood ${OUT}/ringwood/*)
file(GLOB_RECURSE committed RELATIVE ${REF}/ringwood ${REF}/ringwood/*)
# What the engine writes into a track folder when it runs (compiled scripts,
# lap records, ghosts, the collision cache, skid marks) is not the generator's.
list(FILTER committed EXCLUDE REGEX "(\\.vcx$|^bestlaps\\.ini$|^ghosts/|^cache/|^skids\\.bin$)")
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "file lists differ: made '${made}', committed '${committed}'")
endif()
foreach(f IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/ringwood/${f} ${REF}/ringwood/${f}
                  RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${f} differs from the committed file")
  endif()
endforeach()
