# Runs the sample car generator into a scratch folder and checks that each
# file it writes equals the committed one byte for byte (the car's folder
# holds hand-written files too: car.ini, the tyre file, the views).
#   cmake -DGEN=<make_sample_car> -DOUT=<scratch> -DREF=<data/cars/sample> -P check_rebuild.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GEN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${rc}")
endif()
file(GLOB made RELATIVE ${OUT} ${OUT}/*)
if(NOT made)
  message(FATAL_ERROR "the generator wrote nothing")
endif()
foreach(f IN LISTS made)
  if(NOT EXISTS ${REF}/${f})
    message(FATAL_ERROR "${f} is made but not committed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${REF}/${f} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${f} differs from the committed file")
  endif()
endforeach()
