# Installation: the module, the stand-in host, the support library (one
# archive per subsystem) with its headers (internal/ stays private, and the module's
# glue in module/ is no library API), a CMake package (Pellmora::pellmora) and a
# pkg-config file whose library list comes from the DEPENDS lists.
# Every installed path is relative to the prefix, so the tree can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PELLMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pellmora)
set(PELLMORA_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/pellmora)

# Every subsystem library and the umbrella Pellmora::pellmora that links them all.
get_property(PELLMORA_SUBSYSTEM_TARGETS GLOBAL PROPERTY PELLMORA_SUBSYSTEMS)
install(TARGETS pellmora ${PELLMORA_SUBSYSTEM_TARGETS} EXPORT PellmoraTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS pellmora_module LIBRARY DESTINATION ${PELLMORA_MODULE_DIR})
install(TARGETS pellmora_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pellmora/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pellmora
  FILES_MATCHING PATTERN "*.h"
  PATTERN "testdata" EXCLUDE
  PATTERN "testing" EXCLUDE
  PATTERN "internal" EXCLUDE
  PATTERN "module" EXCLUDE)

install(EXPORT PellmoraTargets NAMESPACE Pellmora:: DESTINATION ${PELLMORA_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PellmoraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PellmoraConfig.cmake
  INSTALL_DESTINATION ${PELLMORA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PellmoraConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PellmoraConfig.cmake
  ${PROJECT_BINARY_DIR}/PellmoraConfigVersion.cmake
  DESTINATION ${PELLMORA_CMAKE_DIR})

# The graph for the checks that read it (cmake/CheckArchitecture.cmake): every subsystem
# with its DEPENDS list.
get_property(PELLMORA_GRAPH_NAMES GLOBAL PROPERTY PELLMORA_GRAPH)
set(PELLMORA_GRAPH_TEXT "set(SUBSYSTEMS \"${PELLMORA_GRAPH_NAMES}\")\n")
foreach(name IN LISTS PELLMORA_GRAPH_NAMES)
  get_property(deps GLOBAL PROPERTY PELLMORA_DEPENDS_${name})
  string(APPEND PELLMORA_GRAPH_TEXT "set(DEPENDS_${name} \"${deps}\")\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pellmora-graph.cmake CONTENT "${PELLMORA_GRAPH_TEXT}")

# The installed archives, each before those it depends on (a static link's order).
get_property(PELLMORA_INSTALLED_NAMES GLOBAL PROPERTY PELLMORA_INSTALLED_GRAPH)
set(PELLMORA_LINK_ORDER)
function(pellmora_visit name)
  if(name IN_LIST PELLMORA_LINK_ORDER)
    return()
  endif()
  get_property(deps GLOBAL PROPERTY PELLMORA_DEPENDS_${name})
  foreach(dep IN LISTS deps)
    pellmora_visit(${dep})
  endforeach()
  list(APPEND PELLMORA_LINK_ORDER ${name})
  set(PELLMORA_LINK_ORDER ${PELLMORA_LINK_ORDER} PARENT_SCOPE)
endfunction()
foreach(name IN LISTS PELLMORA_INSTALLED_NAMES)
  pellmora_visit(${name})
endforeach()
list(REVERSE PELLMORA_LINK_ORDER)
set(PELLMORA_PC_LIBS "")
foreach(name IN LISTS PELLMORA_LINK_ORDER)
  get_target_property(type pellmora_${name} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    string(APPEND PELLMORA_PC_LIBS " -lpellmora_${name}")
  endif()
endforeach()

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH PELLMORA_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PELLMORA_PC_TO_PREFIX "${PELLMORA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pellmora.pc.in
  ${PROJECT_BINARY_DIR}/pellmora.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pellmora.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
