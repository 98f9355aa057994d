# One static library per engine layer. Sources are picked up by glob so that adding a file to a
# layer needs no edit here; CONFIGURE_DEPENDS re-globs on every build.
#
#   tovaro_layer(<name> [DEPS <layer targets...>] [LIBS <system libs...>])
#
# A layer that has no source file yet becomes an interface library, so the layers above it can
# name it already.
function(tovaro_layer name)
  cmake_parse_arguments(L "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  set(_target tovaro_${name})
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  if(_srcs)
    add_library(${_target} STATIC ${_srcs})
    target_include_directories(${_target} PUBLIC ${TOVARO_INCLUDE_ROOT})
    target_link_libraries(${_target} PUBLIC ${L_DEPS} ${L_LIBS})
    # The archive name carries the engine's version (libtovaro_base-0.3.a), so that archives of
    # two versions installed side by side cannot be mixed up.
    set_target_properties(${_target} PROPERTIES OUTPUT_NAME ${_target}-${PROJECT_VERSION}
                          VERSION ${PROJECT_VERSION})
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${TOVARO_INCLUDE_ROOT})
    target_link_libraries(${_target} INTERFACE ${L_DEPS} ${L_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TOVARO_LAYERS ${_target})
endfunction()

# Classes register themselves with the class registry from static initialisers in their own
# translation units; a plain static link would drop a unit nobody references by symbol, and a
# description naming that class would then fail to load. Executables therefore take every layer
# whole.
function(tovaro_link_layers target)
  foreach(_layer ${ARGN})
    get_target_property(_type ${_layer} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
      # The archive goes in whole first; the normal link item after it brings the usage
      # requirements (include paths, system libraries) and finds nothing left to pull.
      target_link_libraries(${target} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${_layer}>
                            -Wl,--no-whole-archive)
      add_dependencies(${target} ${_layer})
    endif()
    target_link_libraries(${target} PRIVATE ${_layer})
  endforeach()
endfunction()
