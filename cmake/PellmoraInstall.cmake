# Installation: the module, the stand-in host, the support library (one
# archive per subsystem) with its headers (internal/ and text/ stay private), a CMake package (Pellmora::pellmora) and a pkg-config file.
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
  PATTERN "text" EXCLUDE)

install(EXPORT PellmoraTargets NAMESPACE Pellmora:: DESTINATION ${PELLMORA_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PellmoraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PellmoraConfig.cmake
  INSTALL_DESTINATION ${PELLMORA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PellmoraConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PellmoraConfig.cmake
  ${PROJECT_BINARY_DIR}/PellmoraConfigVersion.cmake
  DESTINATION ${PELLMORA_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH PELLMORA_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PELLMORA_PC_TO_PREFIX "${PELLMORA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pellmora.pc.in
  ${PROJECT_BINARY_DIR}/pellmora.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pellmora.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
