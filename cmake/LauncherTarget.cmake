# Common settings for the project's own targets.
#
# launcher_library(<name> FOLDER <dir> SOURCES ... DEPENDS ...)
#   One shared library per folder. Its headers are included as "<folder>/<Header>.h" from the
#   source root. Default visibility: the host's public API is what game modules link against.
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

function(launcher_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  # A library's calls of its own functions and its vtables' slots bind when it is linked, not by a
  # search of every loaded object at start; game modules still find every exported function.
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
  launcher_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_HOST_LIBRARIES ${name})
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
