# Runs Doxygen and judges its warnings: a member without a comment is counted and reported, any
# other warning (an undocumented class, a broken command, a reference to nothing) fails.
#
#   cmake -DDOXYGEN=... -DDOXYFILE=... -DWARNINGS=... -P DoxygenCheck.cmake
file(REMOVE "${WARNINGS}")
execute_process(COMMAND "${DOXYGEN}" "${DOXYFILE}" RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "doxygen failed (${_result})")
endif()
set(_lines "")
if(EXISTS "${WARNINGS}")
  file(STRINGS "${WARNINGS}" _lines)
endif()
# Doxygen repeats a member's warning for every class that inherits it: members are counted once
# per declaration (file and line).
set(_members "")
set(_errors "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^(.*:[0-9]+): warning: Member .* is not documented\\.$")
    list(APPEND _members "${CMAKE_MATCH_1}")
  elseif(_line MATCHES ": warning: ")
    string(APPEND _errors "${_line}\n")
  elseif(_errors AND NOT _line STREQUAL "")
    # The continuation lines of the warning before.
    string(APPEND _errors "${_line}\n")
  endif()
endforeach()
list(REMOVE_DUPLICATES _members)
list(LENGTH _members _count)
message(STATUS "API reference: ${_count} public members without a comment of their own")
if(_errors)
  message(FATAL_ERROR "Documentation warnings:\n${_errors}")
endif()
