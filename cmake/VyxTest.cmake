# Host-only test declarations: GoogleTest unit tests that run under the sanitizers.
find_package(GTest REQUIRED)
include(GoogleTest)

# vyx_unit_test(NAME LABEL label SOURCES ... [LIBRARIES ...])
function(vyx_unit_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vyx_module_name(${name} UnitTest)
  # GoogleTest registers tests through global constructors; that rule is for image code.
  target_compile_options(${name} PRIVATE ${VYX_WARNINGS} -Wno-global-constructors -Wno-exit-time-destructors
                         ${VYX_SANITIZER_FLAGS})
  target_link_options(${name} PRIVATE ${VYX_SANITIZER_FLAGS})
  target_include_directories(${name} PRIVATE ${VYX_INCLUDE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()
