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
