# Puts the output of `tovaro-docgen WHAT SRC` between the marker lines of PAGE
#   <!-- BEGIN GENERATED: WHAT -->  ...  <!-- END GENERATED: WHAT -->
# or, with MODE=check, fails when the page holds anything else there (and changes nothing).
#
#   cmake -DTOOL=... -DWHAT=properties|classes -DSRC=.../src -DPAGE=docs/x.md [-DMODE=check] -P DocTables.cmake
foreach(_var TOOL WHAT SRC PAGE)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "DocTables.cmake needs -D${_var}=...")
  endif()
endforeach()
execute_process(COMMAND "${TOOL}" "${WHAT}" "${SRC}" OUTPUT_VARIABLE _generated
                RESULT_VARIABLE _result ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${WHAT} failed (${_result}): ${_error}")
endif()
file(READ "${PAGE}" _page)
set(_begin "<!-- BEGIN GENERATED: ${WHAT} -->\n")
set(_end "<!-- END GENERATED: ${WHAT} -->")
string(FIND "${_page}" "${_begin}" _b)
string(FIND "${_page}" "${_end}" _e)
if(_b EQUAL -1 OR _e EQUAL -1 OR _e LESS _b)
  message(FATAL_ERROR "${PAGE} has no section between '${_begin}' and '${_end}'")
endif()
string(LENGTH "${_begin}" _blen)
math(EXPR _start "${_b} + ${_blen}")
string(SUBSTRING "${_page}" 0 ${_start} _head)
string(SUBSTRING "${_page}" ${_e} -1 _tail)
set(_new "${_head}${_generated}${_tail}")
if(MODE STREQUAL "check")
  if(NOT _new STREQUAL _page)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${WHAT}.generated.md" "${_new}")
    message(FATAL_ERROR "${PAGE} differs from what the engine's registry gives (the page as it "
            "should be: ${CMAKE_CURRENT_BINARY_DIR}/${WHAT}.generated.md). Regenerate it with "
            "`cmake --build build --target docs-tables` and commit the result.")
  endif()
elseif(NOT _new STREQUAL _page)
  file(WRITE "${PAGE}" "${_new}")
  message(STATUS "Updated ${PAGE}")
endif()
