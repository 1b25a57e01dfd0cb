# Common settings for the project's own targets.
#
# launcher_library(<name> SOURCES ... DEPENDS ... PRIVATE_DEPENDS ...)
#   One library per folder: a shared object of its own, or linked into its group's (below). Its
#   headers are included as "<folder>/<Header>.h" from the source root. Default visibility: the
#   host's public API is what game modules link against.
# launcher_test(<name> SOURCES ... DEPENDS ...)
#   A GoogleTest executable registered with CTest.

function(launcher_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(LAUNCHER_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(ENV_DEV)
    target_compile_definitions(${target} PRIVATE ENV_DEV)
  endif()
endfunction()

# The host's libraries ship as few shared objects: each object loaded costs the process start
# its mapping and a longer search for every symbol bound after it. The libraries of one group are
# compiled as object libraries and linked into the group's one shared object; a group's library
# name stays the target others link, and stands for that object. A group sits wholly below or
# above the prebuilt modules (the catalogue's and skeleton.runtime, each its own shared object,
# since the build-id of its object is the fingerprint of its metadata), so no two objects need
# each other. The catalogue (game.catalogue and its host modules) is no group's: the player loads
# it only before the first game module (launcher/PrebuiltModules.h), so nothing of the host may
# need it. The names are those of the launcher_library calls.
set(LAUNCHER_LIBRARY_GROUPS launcher-platform launcher-host)
set(LAUNCHER_GROUP_launcher-platform
    platform.core platform.tasks platform.engine platform.pool platform.scene platform.json platform.websocket)
set(LAUNCHER_GROUP_launcher-host
    platform.codeloader platform.ui platform.web game.packages game.view plix.sdk.bridge game.launcher)

# The group a library belongs to, or "" in `out`.
function(launcher_library_group name out)
  set(found "")
  foreach(group ${LAUNCHER_LIBRARY_GROUPS})
    if(name IN_LIST LAUNCHER_GROUP_${group})
      set(found ${group})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The libraries named after `out`, each library of `group` replaced by its object library,
# in `out`.
function(launcher_group_objects group out)
  set(result)
  foreach(name ${ARGN})
    if(name IN_LIST LAUNCHER_GROUP_${group})
      list(APPEND result ${name}.objects)
    else()
      list(APPEND result ${name})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Settings every shared object of the host has: found beside each other, and its own functions
# bound at link time (game modules still find every exported function).
function(launcher_shared_object target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
  launcher_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_HOST_LIBRARIES ${target})
endfunction()

function(launcher_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  launcher_library_group(${name} group)
  if(NOT group)
    add_library(${name} SHARED ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    launcher_shared_object(${name})
    set_property(GLOBAL PROPERTY LAUNCHER_SHARED_OBJECT_OF_${name} ${name})
    return()
  endif()
  # Within the group a library takes the compile settings of the others' object libraries, since
  # their objects are linked once, into the group's object.
  launcher_group_objects(${group} objectDepends ${ARG_DEPENDS})
  launcher_group_objects(${group} objectPrivateDepends ${ARG_PRIVATE_DEPENDS})
  add_library(${name}.objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}.objects PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}.objects PUBLIC ${objectDepends} PRIVATE ${objectPrivateDepends})
  launcher_warnings(${name}.objects)
  if(NOT TARGET ${group})
    add_library(${group} SHARED)
    launcher_shared_object(${group})
  endif()
  target_link_libraries(${group} PRIVATE ${name}.objects)
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} INTERFACE ${group} ${ARG_DEPENDS})
  set_property(GLOBAL PROPERTY LAUNCHER_SHARED_OBJECT_OF_${name} ${group})
endfunction()

# ENVIRONMENT (optional) holds VAR=value entries every test of the executable runs with.
function(launcher_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/../lib")
  launcher_warnings(${name})
  set(properties TIMEOUT 300)
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# launcher_reliability_test(<name> SOURCES ... DEPENDS ...)
#   A launcher_test labelled "reliability": its quick form runs with the suite, its full form
#   (LAUNCHER_RELIABILITY=full) under `./run reliability`, which may take long.
function(launcher_reliability_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} tests.reliability.support GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN/../lib")
  launcher_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 3600 LABELS reliability
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt, in name order.
function(launcher_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
