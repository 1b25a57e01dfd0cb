# `cmake --install`: the host SDK a game team builds, packs and launches its game with, from the
# prefix alone; the prefix may be copied to another folder or machine and used there.
#   <prefix>/lib                   every host library (they find each other through $ORIGIN)
#   <prefix>/bin                   the player, launcher-pack, launcher-devserver, launcher-metadata
#   <prefix>/include/<folder>/     the public headers, included as in the tree ("view/LauncherView.h")
#   <prefix>/lib/cmake/Launcher/   the package configuration for find_package(Launcher), with the
#                                  module and release functions
#   <prefix>/share/launcher/app/   the app-folder template: resources/ and data/metadata.bytes
#   <prefix>/share/launcher/java/  launcher-java.jar, the Java side
#   <prefix>/share/doc/launcher/   the README and docs/
# The installed libraries and tools carry no debug information (component Runtime); their debug
# files, found by debuggers through the debug link, are in lib/.debug and bin/.debug (component
# Debug): `cmake --install <build> --component Runtime` leaves them out, and is an SDK of its own.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(launcherShare ${CMAKE_INSTALL_DATADIR}/launcher)
set(debugFiles ${CMAKE_BINARY_DIR}/debug-files)

# Installs the shared objects or executables `targets` into `destination`, stripped of their debug
# sections, and their compressed debug files into <destination>/.debug.
function(launcher_install_stripped destination)
  foreach(target ${ARGN})
    set(name $<TARGET_FILE_NAME:${target}>)
    set(extract ${CMAKE_OBJCOPY} --only-keep-debug --compress-debug-sections=zlib $<TARGET_FILE:${target}>)
    install(TARGETS ${target} LIBRARY DESTINATION ${destination} COMPONENT Runtime
                              RUNTIME DESTINATION ${destination} COMPONENT Runtime)
    # The debug link holds the debug file's checksum: the file is made here, beside the build, and
    # made again identically by the Debug component.
    install(CODE "
      set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
      file(MAKE_DIRECTORY \"${debugFiles}\")
      execute_process(COMMAND ${extract} \"${debugFiles}/${name}.debug\" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-debug --remove-section=.gnu_debuglink
                              \"--add-gnu-debuglink=${debugFiles}/${name}.debug\" \"\${installed}\"
                      COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT Runtime)
    install(CODE "
      set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/.debug\")
      file(MAKE_DIRECTORY \"\${folder}\")
      message(STATUS \"Installing: \${folder}/${name}.debug\")
      execute_process(COMMAND ${extract} \"\${folder}/${name}.debug\" COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT Debug)
  endforeach()
endfunction()

get_property(hostLibraries GLOBAL PROPERTY LAUNCHER_HOST_LIBRARIES)
set(tools launcher launcher-pack launcher-devserver launcher-metadata)
foreach(tool ${tools})
  set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endforeach()
launcher_install_stripped(${CMAKE_INSTALL_LIBDIR} ${hostLibraries})
launcher_install_stripped(${CMAKE_INSTALL_BINDIR} ${tools})
foreach(folder platform launcher packages view bridge catalogue)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder}
          COMPONENT Runtime FILES_MATCHING PATTERN "*.h")
endforeach()

# The app folder the example assembles, without its modules (the game's build puts its own there)
# and without anything a launch left in it.
install(DIRECTORY ${CMAKE_BINARY_DIR}/app/resources DESTINATION ${launcherShare}/app
        COMPONENT Runtime PATTERN ".stamp" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/app/data/metadata.bytes DESTINATION ${launcherShare}/app/data COMPONENT Runtime)
install(FILES ${LAUNCHER_JAVA_JAR} DESTINATION ${launcherShare}/java COMPONENT Runtime)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Runtime)

# What game modules link against; the configuration names the shared objects by file.
get_target_property(moduleFacing launcher.host INTERFACE_LINK_LIBRARIES)
set(moduleFacingObjects)
foreach(library ${moduleFacing})
  get_property(object GLOBAL PROPERTY LAUNCHER_SHARED_OBJECT_OF_${library})
  list(APPEND moduleFacingObjects ${object})
endforeach()
list(REMOVE_DUPLICATES moduleFacingObjects)
list(TRANSFORM moduleFacingObjects REPLACE "(.+)" "$<TARGET_FILE_NAME:\\1>" OUTPUT_VARIABLE LAUNCHER_MODULE_FACING_FILES)
get_filename_component(LAUNCHER_JAVA_JAR_NAME ${LAUNCHER_JAVA_JAR} NAME)
set(configFolder ${CMAKE_INSTALL_LIBDIR}/cmake/Launcher)
configure_file(${CMAKE_SOURCE_DIR}/cmake/LauncherConfig.cmake.in ${CMAKE_BINARY_DIR}/LauncherConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/LauncherConfig.cmake INPUT ${CMAKE_BINARY_DIR}/LauncherConfig.cmake.in)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/LauncherConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY ExactVersion)
install(FILES ${CMAKE_BINARY_DIR}/LauncherConfig.cmake ${CMAKE_BINARY_DIR}/LauncherConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/LauncherGameModule.cmake ${CMAKE_SOURCE_DIR}/cmake/LauncherRelease.cmake
              ${CMAKE_SOURCE_DIR}/cmake/LauncherJni.cmake
        DESTINATION ${configFolder} COMPONENT Runtime)
