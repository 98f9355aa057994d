# Installation: the engine's archives, its headers under include/tovaro/ and two ways for other
# programs to find them, a CMake package (find_package(Tovaro CONFIG) gives Tovaro::Engine) and a
# pkg-config file (tovaro.pc).
#
# The package config is written by hand instead of exported: the layers must be linked whole
# (classes register themselves from static initialisers that nothing references), and CMake's
# exported targets cannot express "these archives whole, in this order" together with the
# layers' links to each other.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

#
# The package is the engine alone. TOVARO_LAYERS also lists the Tovaro program's form module
# (tovaro_app), which tools and tests link but which is a program, not a layer to build on; an
# engine layer is told by its versioned archive name (tovaro_layer sets OUTPUT_NAME), or by having
# no sources yet (an interface library), and anything else in the list is left out.
get_property(_layers GLOBAL PROPERTY TOVARO_LAYERS)
set(_archives "")
foreach(_layer ${_layers})
  get_target_property(_type ${_layer} TYPE)
  if(_type STREQUAL "STATIC_LIBRARY")
    get_target_property(_output ${_layer} OUTPUT_NAME)
    if(NOT _output STREQUAL "${_layer}-${PROJECT_VERSION}")
      continue()
    endif()
    install(TARGETS ${_layer} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT engine)
    list(APPEND _archives "lib${_output}.a")
  elseif(NOT _type STREQUAL "INTERFACE_LIBRARY")
    continue()
  endif()
  string(REGEX REPLACE "^tovaro_" "" _dir ${_layer})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tovaro/${_dir}
          COMPONENT engine FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")
endforeach()

# The umbrella header, <tovaro/Tovaro.h>, beside the layers' folders.
install(FILES ${PROJECT_SOURCE_DIR}/src/Tovaro.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tovaro
        COMPONENT engine)

# What the archives need from the system, as plain library names for both package forms.
set(TOVARO_SYSTEM_LIBS X11 Xrandr png16 jpeg assimp ${CMAKE_DL_LIBS})
set(TOVARO_ARCHIVES ${_archives})
set(_cfgdir ${CMAKE_INSTALL_LIBDIR}/cmake/Tovaro)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TovaroConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TovaroConfig.cmake INSTALL_DESTINATION ${_cfgdir}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TovaroConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TovaroConfig.cmake ${PROJECT_BINARY_DIR}/TovaroConfigVersion.cmake
        DESTINATION ${_cfgdir} COMPONENT engine)

list(TRANSFORM _archives REPLACE "^lib(.*)\\.a$" "-l\\1" OUTPUT_VARIABLE _pc_layers)
list(JOIN _pc_layers " " TOVARO_PC_LAYERS)
list(TRANSFORM TOVARO_SYSTEM_LIBS PREPEND "-l" OUTPUT_VARIABLE _pc_sys)
list(JOIN _pc_sys " " TOVARO_PC_SYSTEM_LIBS)
# The prefix is found from the .pc file's own place, so that an install elsewhere than the
# configured prefix (cmake --install --prefix, DESTDIR packaging) still points at itself.
file(RELATIVE_PATH TOVARO_PC_PREFIX_FROM_PCDIR "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" TOVARO_PC_PREFIX_FROM_PCDIR "${TOVARO_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tovaro.pc.in ${PROJECT_BINARY_DIR}/tovaro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tovaro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT engine)

# The examples (sources, their CMake project and the files they read) and the documentation go
# with the package, so that a user of the installed engine has what they teach from:
# <prefix>/share/tovaro/examples builds as it is (cmake -S <prefix>/share/tovaro/examples ...).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tovaro/examples
        COMPONENT engine)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT engine PATTERN "*.in" EXCLUDE PATTERN "*.py" EXCLUDE PATTERN "*.sh" EXCLUDE)
endif()
