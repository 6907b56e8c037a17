# Helpers that make every library, program and test of the suite alike.
#
#   qmz_library(<name> [MODULE] SOURCES ... [PUBLIC_LINKS ...] [LINKS ...] [INCLUDE <dir>])
#       A shared library with the deliverable's name (lib<name>.so in the program
#       folder). MODULE makes a library that is only ever loaded at run time.
#   qmz_program(<name> SOURCES ... [LINKS ...])
#       A program in the program folder.
#   qmz_test(<name> SOURCES ... [LINKS ...] [ENV var=value ...])
#       A GoogleTest binary registered with CTest; each test runs with its own
#       data, config, state and runtime folders under the build tree.
#
# Everything the suite builds goes to one folder, ${QMZ_PROGRAM_DIR}: the
# program's folder, from which libraries are loaded by full path.

set(QMZ_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QMZ_PROGRAM_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QMZ_PROGRAM_DIR})
set(CMAKE_BUILD_RPATH "\$ORIGIN")
set(CMAKE_INSTALL_RPATH "\$ORIGIN")
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)

set(QMZ_WARNINGS -Wall -Wextra)
if(QMZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

function(_qmz_common target)
  target_compile_options(${target} PRIVATE ${QMZ_WARNINGS})
  target_compile_definitions(${target} PRIVATE QMZ_VERSION_TEXT="${PROJECT_VERSION}")
endfunction()

function(qmz_library name)
  cmake_parse_arguments(A "MODULE;STATIC" "INCLUDE" "SOURCES;PUBLIC_LINKS;LINKS" ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  elseif(A_MODULE)
    add_library(${name} MODULE ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
  endif()
  _qmz_common(${name})
  if(NOT A_STATIC AND NOT QMZ_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(A_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_INCLUDE})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LINKS} PRIVATE ${A_LINKS})
endfunction()

function(qmz_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _qmz_common(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()

function(qmz_test name)
  if(NOT QMZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _qmz_common(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    INSTALL_RPATH ${QMZ_PROGRAM_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QMZ_TEST_PROGRAM_DIR="${QMZ_PROGRAM_DIR}"
    QMZ_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
      ENVIRONMENT "QMZ_PROGRAM_DIR=${QMZ_PROGRAM_DIR};QMZ_DATA_DIR=${home}/data;QMZ_CONFIG_DIR=${home}/config;QMZ_STATE_DIR=${home}/state;QMZ_RUNTIME_DIR=${home}/run;QMZ_TEMP_DIR=${home}/tmp;${A_ENV}")
endfunction()

include(GoogleTest)

# qmz_bench(<name> SOURCES ... [LINKS ...]): a Google Benchmark program in build/bench.
function(qmz_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _qmz_common(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    INSTALL_RPATH ${QMZ_PROGRAM_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark Threads::Threads)
endfunction()
