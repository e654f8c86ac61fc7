# Host-only libFuzzer targets. The code under test is compiled again into the target with coverage
# instrumentation, so the images themselves stay free of fuzzer symbols.

# vyx_fuzz_target(NAME SOURCES ... [CODE library ...] [LIBRARIES library ...] [SEEDS dir] [DEPENDS target ...]
#                 [RUNS count])
# LIBRARIES are linked as they are, without instrumentation (what the code under test stands on).
function(vyx_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS;RUNS" "SOURCES;CODE;LIBRARIES;DEPENDS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 100000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  vyx_module_name(${name} Fuzz)
  if(ARG_LIBRARIES)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  endif()
  foreach(library ${ARG_CODE})
    get_target_property(directory ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    foreach(source ${sources})
      target_sources(${name} PRIVATE ${directory}/${source})
    endforeach()
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(${name} PRIVATE ${VYX_WARNINGS} ${flags})
  target_link_options(${name} PRIVATE ${flags})
  target_include_directories(${name} PRIVATE ${VYX_INCLUDE_DIR})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  # A short, deterministic run for ctest; longer campaigns run the binary by hand.
  # New inputs go to a corpus of the build tree, never into the seeds.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name} COMMAND ${name} -runs=${ARG_RUNS} -seed=1 -max_len=4096 ${corpus} ${ARG_SEEDS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()
