# `cmake --install`: the host SDK a game team builds its modules against.
#   <prefix>/lib                   every host library (they find each other through $ORIGIN)
#   <prefix>/bin                   the player, the packer and the dev server
#   <prefix>/include/<folder>/     the public headers, included as in the tree ("view/LauncherView.h")
#   <prefix>/lib/cmake/Launcher/   the package configuration for find_package(Launcher)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(hostLibraries GLOBAL PROPERTY LAUNCHER_HOST_LIBRARIES)
install(TARGETS ${hostLibraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(tool launcher launcher-pack launcher-devserver)
  set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endforeach()
install(TARGETS launcher launcher-pack launcher-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(folder platform launcher packages view bridge catalogue)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()

# What game modules link against; the configuration names the shared objects by file.
get_target_property(moduleFacing launcher.host INTERFACE_LINK_LIBRARIES)
set(moduleFacingObjects)
foreach(library ${moduleFacing})
  get_property(object GLOBAL PROPERTY LAUNCHER_SHARED_OBJECT_OF_${library})
  list(APPEND moduleFacingObjects ${object})
endforeach()
list(REMOVE_DUPLICATES moduleFacingObjects)
list(TRANSFORM moduleFacingObjects REPLACE "(.+)" "$<TARGET_FILE_NAME:\\1>" OUTPUT_VARIABLE LAUNCHER_MODULE_FACING_FILES)
set(configFolder ${CMAKE_INSTALL_LIBDIR}/cmake/Launcher)
configure_file(${CMAKE_SOURCE_DIR}/cmake/LauncherConfig.cmake.in ${CMAKE_BINARY_DIR}/LauncherConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/LauncherConfig.cmake INPUT ${CMAKE_BINARY_DIR}/LauncherConfig.cmake.in)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/LauncherConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY ExactVersion)
install(FILES ${CMAKE_BINARY_DIR}/LauncherConfig.cmake ${CMAKE_BINARY_DIR}/LauncherConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/LauncherGameModule.cmake
        DESTINATION ${configFolder})
