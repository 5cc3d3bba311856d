# The device library of tests/fixtures/mkdevlib.py, generated once per build
# directory.  Every test and tool reads it from ZEL_FIXTURE_LIB (a compile
# definition, and an environment variable of the shell tests) and depends
# on the target fixture_devlib.  The list of outputs comes from the
# generator itself, so the build knows each file and reconfigures when the
# generator changes.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZEL_FIXTURE_GENERATOR "${PROJECT_SOURCE_DIR}/tests/fixtures/mkdevlib.py")
set(ZEL_FIXTURE_LIB "${PROJECT_BINARY_DIR}/tests/fixtures/devlib")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZEL_FIXTURE_GENERATOR}")

execute_process(COMMAND "${Python3_EXECUTABLE}" "${ZEL_FIXTURE_GENERATOR}" --list
                OUTPUT_VARIABLE fixture_files RESULT_VARIABLE fixture_rc)
if(NOT fixture_rc EQUAL 0)
  message(FATAL_ERROR "mkdevlib.py --list failed: ${fixture_rc}")
endif()
string(STRIP "${fixture_files}" fixture_files)
string(REPLACE "\n" ";" ZEL_FIXTURE_FILES "${fixture_files}")
set(fixture_outputs ${ZEL_FIXTURE_FILES})
list(TRANSFORM fixture_outputs PREPEND "${ZEL_FIXTURE_LIB}/")

add_custom_command(OUTPUT ${fixture_outputs}
                   COMMAND "${Python3_EXECUTABLE}" "${ZEL_FIXTURE_GENERATOR}" --out "${ZEL_FIXTURE_LIB}"
                   DEPENDS "${ZEL_FIXTURE_GENERATOR}"
                   COMMENT "Generating the fixture device library"
                   VERBATIM)
add_custom_target(fixture_devlib ALL DEPENDS ${fixture_outputs})

# zel_uses_fixture_lib(<target>...): the target reads the library.
function(zel_uses_fixture_lib)
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} fixture_devlib)
    target_compile_definitions(${target} PRIVATE ZEL_FIXTURE_LIB="${ZEL_FIXTURE_LIB}")
  endforeach()
endfunction()
