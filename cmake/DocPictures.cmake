# Renders every picture of the documentation again, off-screen through EGL, and compares each
# with the committed one (tovaro-docgen compare); fails naming every picture that differs.
#
#   cmake -DRENDER=... -DDOCGEN=... -DSCENES=dir -DLIST=pictures.txt -DEXPECTED=docs/images -DOUT=dir -P DocPictures.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(STRINGS "${LIST}" _entries)
set(_failed "")
foreach(_entry IN LISTS _entries)
  string(REPLACE " " ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _size)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY "${RENDER}" "${SCENES}/${_name}.desc"
                          -o "${OUT}/${_name}.png" --size ${_size} --platform egl
                  RESULT_VARIABLE _rendered OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rendered EQUAL 0)
    string(APPEND _failed "${_name}: not rendered (${_rendered}): ${_out}\n")
    continue()
  endif()
  execute_process(COMMAND "${DOCGEN}" compare "${EXPECTED}/${_name}.png" "${OUT}/${_name}.png"
                  RESULT_VARIABLE _same OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _same EQUAL 0)
    string(APPEND _failed "${_name}: ${_out}\n")
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "Pictures that differ from docs/images/ (renders in ${OUT}; after a deliberate "
          "change, `cmake --build build --target docs-pictures-update` takes them over):\n${_failed}")
endif()
