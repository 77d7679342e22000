# What `make install PREFIX=...` (cmake --install) puts into a prefix, for effects and
# hosts built outside this tree:
#
#   include/Gantry/, include/GantryPlatform/    the SDK and platform headers
#   lib/libGantry.so, lib/libGantryPlatform.so  the library and the platform library
#   lib/libGantrySDKMesh.a                       GLMesh for effects
#   bin/gantry-render, bin/gantry-encode-shader  the tools, share/man/man1/ their man pages
#   lib/cmake/Gantry/                            find_package(Gantry): Gantry::SDK,
#                                                Gantry::Platform, Gantry::SDKMesh,
#                                                Gantry::Library, Gantry::encode-shader,
#                                                Gantry::render, gantry_encode_shader()
#   lib/pkgconfig/gantry.pc                      the same for pkg-config
#
# The package files locate everything relative to themselves, so a prefix may be moved.
include(CMakePackageConfigHelpers)

set(GANTRY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Gantry)

set(gantry_exported GantrySDK GantryPlatform GantrySDKMesh gantry-encode-shader Gantry gantry-render)
set_target_properties(Gantry PROPERTIES EXPORT_NAME Library)
add_library(Gantry::Library ALIAS Gantry)
install(TARGETS ${gantry_exported}
        EXPORT GantryTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/Gantry DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Platform/include/GantryPlatform
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/gantry-render.1 ${PROJECT_SOURCE_DIR}/docs/man/gantry-encode-shader.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(EXPORT GantryTargets NAMESPACE Gantry:: DESTINATION ${GANTRY_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/GantryConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/GantryConfig.cmake INSTALL_DESTINATION ${GANTRY_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/GantryConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/GantryConfig.cmake ${PROJECT_BINARY_DIR}/GantryConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/GantryEncodeShader.cmake
        DESTINATION ${GANTRY_CMAKE_DIR})

# gantry.pc finds its prefix from its own folder (pkg-config's ${pcfiledir}).
file(RELATIVE_PATH gantry_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" gantry_pc_to_prefix "${gantry_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/gantry.pc.in ${PROJECT_BINARY_DIR}/gantry.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/gantry.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
