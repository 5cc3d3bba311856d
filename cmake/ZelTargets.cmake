# Helpers shared by every folder of the tree.

set(ZEL_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# GCC 12 reports -Wrestrict, -Warray-bounds and -Wstringop-* inside
# libstdc++'s std::string and std::vector at -O3 where no overlap or overrun
# can occur (GCC bugs 105329, 107852).  ASan covers the real cases.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZEL_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()
# With the sanitizers GCC's flow analysis reports uninitialised members inside
# libstdc++ (std::function within std::regex) that are always set.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  list(APPEND ZEL_WARNINGS -Wno-maybe-uninitialized)
endif()

# zel_library(<name> [DEPS <targets>...])
# A folder's library: every *.cpp beside its CMakeLists.txt.  Until the folder
# holds a source it is an INTERFACE library that already carries its
# dependencies, so dependants can link it from the first day.  The headers are
# listed too, so that moc sees a new Q_OBJECT header in an existing build.
function(zel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE ${ZEL_WARNINGS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zel_add_tests(<folder> [GUI] [FIXTURES <ctest fixtures>] [LIBS <targets>...])
# tests/<folder>/*.cpp become <folder>_tests, discovered as "<folder>.Suite.Case".
function(zel_add_tests folder)
  cmake_parse_arguments(ARG "GUI" "FIXTURES" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  set(exe ${folder}_tests)
  set(properties)
  if(ARG_FIXTURES)
    set(properties PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  add_executable(${exe} ${sources} ${headers})
  if(ARG_GUI)
    target_link_libraries(${exe} PRIVATE test_main_gui)
  else()
    target_link_libraries(${exe} PRIVATE test_main_core)
  endif()
  target_link_libraries(${exe} PRIVATE test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_options(${exe} PRIVATE ${ZEL_WARNINGS})
  target_compile_definitions(${exe} PRIVATE
    ZEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZEL_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZEL_SHOTS_DIR="${PROJECT_BINARY_DIR}/shots")
  zel_uses_fixture_lib(${exe})
  set_target_properties(${exe} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${exe} TEST_PREFIX "${folder}." DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 ${properties})
endfunction()

# zel_add_fuzz(<name> SOURCES <files>... SEEDS <dir> [LIBS <targets>...])
function(zel_add_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${ZEL_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ZEL_FUZZ_LINES "${name} ${ARG_SEEDS}")
  get_property(lines GLOBAL PROPERTY ZEL_FUZZ_LINES)
  list(JOIN lines "\n" text)
  file(WRITE "${PROJECT_BINARY_DIR}/fuzz_targets.txt" "${text}\n")
endfunction()

# zel_add_bench(<name> SOURCES <files>... [LIBS <targets>...])
function(zel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${ZEL_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
endfunction()
