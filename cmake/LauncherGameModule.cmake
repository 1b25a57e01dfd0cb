# launcher_game_module(<target> <module name> SOURCES ...)
#   A game code module (Game.Core, Game.Main) built as a shared object against the host
#   (Launcher::Host), in the tree and against an installed host alike. Next to it, in
#   <build>/images, what a package producer packs: <name>.so, the module stripped of its debug
#   sections, and <name>.debug, its separate debug file (same build-id, its DWARF compressed,
#   which debuggers read as is). The module itself goes to <build>/modules, where the editor
#   finds modules by name. The target's LAUNCHER_MODULE_NAME property holds <module name>.
#
# A module is built as the host's own tree builds it, whatever the build type of the build around
# it: optimised (-O2), with debug information (-g, for its symbol image), and with a SHA-1
# build-id (the loader's fingerprint); a Debug build keeps its assertions. A build type with other
# optimisation flags is overridden for modules, never for the game's other targets.
#
# A module does not name another module as a dependency: like a module loaded from a package, it
# resolves the other's symbols from the global scope, where the loader put it first.
function(launcher_game_module target name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules
                        BUILD_RPATH "$ORIGIN/../lib" LAUNCHER_MODULE_NAME ${name})
  target_link_libraries(${target} PRIVATE Launcher::Host)
  target_compile_options(${target} PRIVATE -O2 -g)
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:NDEBUG>)
  target_link_options(${target} PRIVATE -Wl,--build-id=sha1)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/images
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug --compress-debug-sections=zlib $<TARGET_FILE:${target}>
            ${CMAKE_BINARY_DIR}/images/${name}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/images/${name}.so
    VERBATIM)
endfunction()
