# The release side of a game's build, from its launcher_game_module targets.
#
# launcher_game_release(<target> MODULES <core target> <main target> SERVER_VERSION <version>
#                       [METADATA <file>] [MANIFEST <name>] [URL <url>] [WSS <url>]
#                       [OUTPUT <folder>] [DEPENDS <targets or files>...] [PRUNE])
#   A target (built by default) that packs the modules' images into a release folder with
#   `launcher-pack release`, whenever a module or the metadata package changes: version.json, the
#   version service's answer, and content/assemblies/, the content server's code packages. The
#   packages are compressed with the high-compression encoder and the release is checked against
#   the player's libraries before it is written. METADATA is the app's shipped metadata package
#   (default: that of the installed app template); OUTPUT defaults to <build>/release. The build
#   prints the packer's whole command line, so a release packed by hand can use the same call.
#
# launcher_game_app(<target> MODULES <target>... [FOLDER <folder>])
#   A target (built by default) that assembles an app folder to launch with the player: the
#   installed app template (resources/ with settings.json, panel, background and build mark;
#   data/ with the shipped metadata package) and the modules in modules/ (what the editor loads
#   by name). FOLDER defaults to <build>/app. Files the game adds to the folder stay.
#
# Both use Launcher::pack and Launcher::player, the packer and the player of the host they were
# found with (the installed prefix, or the host's own tree).

# The file names of the packer's --module options for `modules`, in `out`, and the images they name
# in `images`.
function(launcher_module_images out images)
  set(arguments)
  set(files)
  foreach(module ${ARGN})
    get_target_property(name ${module} LAUNCHER_MODULE_NAME)
    if(NOT name)
      message(FATAL_ERROR "launcher_game_release: ${module} is not a launcher_game_module target")
    endif()
    set(image ${CMAKE_BINARY_DIR}/images/${name})
    list(APPEND arguments --module ${name}=${image}.so:${image}.debug)
    list(APPEND files ${image}.so ${image}.debug)
  endforeach()
  set(${out} ${arguments} PARENT_SCOPE)
  set(${images} ${files} PARENT_SCOPE)
endfunction()

# What a custom command depends on to run after `tool` changes: its target in the tree, its file
# when installed.
function(launcher_tool_dependency tool out)
  get_target_property(aliased ${tool} ALIASED_TARGET)
  if(aliased)
    set(${out} ${aliased} PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:${tool}> PARENT_SCOPE)
  endif()
endfunction()

function(launcher_game_release target)
  cmake_parse_arguments(ARG "PRUNE" "SERVER_VERSION;METADATA;MANIFEST;URL;WSS;OUTPUT" "MODULES;DEPENDS" ${ARGN})
  if(NOT ARG_SERVER_VERSION)
    message(FATAL_ERROR "launcher_game_release: SERVER_VERSION is required")
  endif()
  list(LENGTH ARG_MODULES moduleCount)
  if(NOT moduleCount EQUAL 2)
    message(FATAL_ERROR "launcher_game_release: MODULES takes the Game.Core and the Game.Main target")
  endif()
  if(NOT ARG_METADATA)
    set(ARG_METADATA ${Launcher_APP_TEMPLATE}/data/metadata.bytes)
  endif()
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${CMAKE_BINARY_DIR}/release)
  endif()
  launcher_module_images(moduleArguments images ${ARG_MODULES})
  set(options --metadata ${ARG_METADATA} --server-version ${ARG_SERVER_VERSION})
  foreach(option MANIFEST URL WSS)
    if(ARG_${option})
      string(TOLOWER ${option} name)
      list(APPEND options --${name} ${ARG_${option}})
    endif()
  endforeach()
  list(APPEND options --hc)
  if(ARG_PRUNE)
    list(APPEND options --prune)
  endif()
  launcher_tool_dependency(Launcher::pack packDependency)
  launcher_tool_dependency(Launcher::player playerDependency)
  list(JOIN moduleArguments " " shownModules)
  list(JOIN options " " shownOptions)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}/version.json
    COMMAND $<TARGET_FILE:Launcher::pack> release ${moduleArguments} ${options}
            --host $<TARGET_FILE:Launcher::player> -o ${ARG_OUTPUT}
    DEPENDS ${packDependency} ${playerDependency} ${ARG_MODULES} ${images} ${ARG_METADATA} ${ARG_DEPENDS}
    COMMENT "launcher-pack release ${shownModules} ${shownOptions} --host <launcher> -o ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT}/version.json)
endfunction()

function(launcher_game_app target)
  cmake_parse_arguments(ARG "" "FOLDER" "MODULES" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_BINARY_DIR}/app)
  endif()
  set(files)
  foreach(module ${ARG_MODULES})
    list(APPEND files $<TARGET_FILE:${module}>)
  endforeach()
  file(GLOB_RECURSE templateFiles CONFIGURE_DEPENDS ${Launcher_APP_TEMPLATE}/*)
  add_custom_command(
    OUTPUT ${ARG_FOLDER}/.stamp
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${Launcher_APP_TEMPLATE} ${ARG_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_FOLDER}/modules
    COMMAND ${CMAKE_COMMAND} -E copy ${files} ${ARG_FOLDER}/modules
    COMMAND ${CMAKE_COMMAND} -E touch ${ARG_FOLDER}/.stamp
    DEPENDS ${templateFiles} ${ARG_MODULES}
    COMMENT "Assembling the app folder ${ARG_FOLDER}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_FOLDER}/.stamp)
endfunction()
