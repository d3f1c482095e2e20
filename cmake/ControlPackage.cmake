# The capture control as a library for other programs (install component "devel"): its
# static libraries, the headers of its interface under one folder of the project's name,
# a CMake package (find_package(webcam CONFIG) gives the target webcam::vcap) and a
# pkg-config file (webcam.pc).
include(CMakePackageConfigHelpers)

# Each library links the ones after it.
set(control_libraries vcap vcl dshow com winapi)
# Folders of their own: names like libcom.a belong to no system-wide library folder.
set(control_libdir ${CMAKE_INSTALL_LIBDIR}/webcam)
set(control_includedir ${CMAKE_INSTALL_INCLUDEDIR}/webcam)
set(control_packagedir ${CMAKE_INSTALL_LIBDIR}/cmake/webcam)

install(TARGETS ${control_libraries} EXPORT webcamTargets ARCHIVE DESTINATION ${control_libdir} COMPONENT devel)
install(CODE "
  set(WEBCAM_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(WEBCAM_HEADER_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${control_includedir}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallControlHeaders.cmake\")"
  COMPONENT devel)

install(EXPORT webcamTargets NAMESPACE webcam:: DESTINATION ${control_packagedir} COMPONENT devel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/webcamConfig.cmake.in
  ${PROJECT_BINARY_DIR}/webcamConfig.cmake INSTALL_DESTINATION ${control_packagedir})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/webcamConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/webcamConfig.cmake ${PROJECT_BINARY_DIR}/webcamConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ControlDependencies.cmake
  DESTINATION ${control_packagedir} COMPONENT devel)

# The .pc file finds its prefix from where it lies, so the tree can be moved.
file(RELATIVE_PATH pc_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
list(TRANSFORM control_libraries PREPEND -l OUTPUT_VARIABLE pc_libraries)
list(JOIN pc_libraries " " pc_libraries)
list(JOIN WEBCAM_FFMPEG_MODULES " " pc_ffmpeg_modules)
configure_file(${PROJECT_SOURCE_DIR}/cmake/webcam.pc.in ${PROJECT_BINARY_DIR}/webcam.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/webcam.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT devel)
