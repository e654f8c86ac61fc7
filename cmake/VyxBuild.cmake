# How libraries and images are declared. Every image links its own copy of each library it uses;
# the same declaration gives a Linux shared object on the host and a PE32+ image on aa64 and x64.

set(VYX_IMAGE_DIR ${CMAKE_BINARY_DIR}/images)
set(VYX_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/VyxPkg/Include)
option(VYX_SANITIZE "Build the host with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
set_property(GLOBAL PROPERTY VYX_IMAGES "")

set(VYX_WARNINGS
    -Wall -Wextra -Werror -Wshadow -Wimplicit-fallthrough -Wnon-virtual-dtor -Wundef
    -Wglobal-constructors -Wexit-time-destructors)

# Freestanding C++: no exceptions, no RTTI, no C or C++ library headers, nothing run before the entry point.
set(VYX_IMAGE_FLAGS
    -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit
    -fno-stack-protector -nostdlibinc -nostdinc++ -fno-common ${VYX_WARNINGS})

if(VYX_HOST)
  # Host images (the only shared objects here) link their archives as one group: the base libraries and the
  # compiler's memory routines call each other in every direction, so no single order resolves them all.
  set(CMAKE_CXX_CREATE_SHARED_LIBRARY
      "<CMAKE_CXX_COMPILER> <CMAKE_SHARED_LIBRARY_CXX_FLAGS> <LANGUAGE_COMPILE_FLAGS> <LINK_FLAGS> <CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS> <SONAME_FLAG><TARGET_SONAME> -o <TARGET> <OBJECTS> -Wl,--start-group <LINK_LIBRARIES> -Wl,--end-group")
  # Unwind tables let hostfw end an image's run (Exit, reset, an assertion) by unwinding through its frames.
  list(APPEND VYX_IMAGE_FLAGS -fPIC -funwind-tables)
  if(VYX_SANITIZE)
    set(VYX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  endif()
else()
  list(APPEND VYX_IMAGE_FLAGS -fshort-wchar -mno-red-zone -mno-stack-arg-probe -ffunction-sections -fdata-sections)
endif()

# Build-time constants that differ per target, chosen here rather than forked in code.
if(VYX_TARGET STREQUAL "aa64")
  set(VYX_DEBUG_UART_BASE 0x09000000)   # the QEMU virt machine's PL011
  set(VYX_PE_MACHINE arm64)
elseif(VYX_TARGET STREQUAL "x64")
  set(VYX_DEBUG_UART_BASE 0)            # no UART in memory space: debug output is off
  set(VYX_PE_MACHINE x64)
  # Firmware may leave SSE off (CR4.OSFXSR clear, as U-Boot does), so image code uses integer registers only.
  list(APPEND VYX_IMAGE_FLAGS -mgeneral-regs-only)
else()
  set(VYX_DEBUG_UART_BASE 0x1C090000)   # served by hostfw's device model
endif()

# Validating a whole list at every list operation is a debug aid that costs a walk of the list per step: the
# sanitized host build (the debug build the tests run) keeps it; images for real firmware and benchmarks do not.
if(VYX_HOST AND VYX_SANITIZE)
  set(VYX_LIST_VALIDATION 1)
else()
  set(VYX_LIST_VALIDATION 0)
endif()

function(_vyx_image_code target)
  # Source paths in assertion reports are relative to the tree, as the build names them.
  target_compile_options(${target} PRIVATE ${VYX_IMAGE_FLAGS} ${VYX_SANITIZER_FLAGS}
                         -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  target_include_directories(${target} PUBLIC ${VYX_INCLUDE_DIR})
  target_compile_definitions(${target} PRIVATE VYX_DEBUG_UART_BASE=${VYX_DEBUG_UART_BASE}
                             VYX_LIST_VALIDATION=${VYX_LIST_VALIDATION})
endfunction()

# vyx_library(NAME SOURCES ... [INCLUDES ...] [LIBRARIES ...])
function(vyx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LIBRARIES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  _vyx_image_code(${name})
  if(ARG_INCLUDES)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
  endif()
  if(ARG_LIBRARIES)
    target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES})
  endif()
  # The base libraries call each other both ways (every one asserts, the assertion formats);
  # repeating the cycle lets an order-sensitive linker resolve all of it.
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
endfunction()

# The module name a program's assertion reports carry: every image, test and fuzzer defines it once.
function(vyx_module_name target name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}ModuleName.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "extern \"C\" constinit const char gVyxModuleName[] = \"${name}\";\n")
  target_sources(${target} PRIVATE ${source})
endfunction()

# vyx_image(NAME KIND application|driver SOURCES ... [ENTRY function] [LIBRARIES ...] [INCLUDES ...])
# The firmware enters every image at _ModuleEntryPoint. With ENTRY, the image names its own entry function
# and the common entry glue (VyxPkg/Library/UefiImageEntryPoint) provides _ModuleEntryPoint and calls it;
# without, the image's sources define _ModuleEntryPoint themselves.
function(vyx_image name)
  cmake_parse_arguments(ARG "" "KIND;ENTRY" "SOURCES;INCLUDES;LIBRARIES" ${ARGN})
  if(ARG_KIND STREQUAL "application")
    set(subsystem efi_application)
    set(subsystem_number 10)
  elseif(ARG_KIND STREQUAL "driver")
    set(subsystem efi_boot_service_driver)
    set(subsystem_number 11)
  else()
    message(FATAL_ERROR "vyx_image(${name}): KIND must be application or driver")
  endif()

  if(VYX_HOST)
    # A host image has no PE header, so its subsystem travels in a section of its own for hostfw.
    add_library(${name} SHARED ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/ImageSubsystem.cpp)
    target_compile_definitions(${name} PRIVATE VYX_IMAGE_SUBSYSTEM=${subsystem_number})
    set(link -nostdlib -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/image.map -Wl,--build-id=none)
    if(NOT VYX_SANITIZE)
      # With sanitizers the runtime lives in hostfw; otherwise every symbol must resolve inside the image.
      list(APPEND link -Wl,-z,defs)
    endif()
    target_link_options(${name} PRIVATE ${link})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".efi" LIBRARY_OUTPUT_DIRECTORY ${VYX_IMAGE_DIR})
  else()
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE /subsystem:${subsystem} /entry:_ModuleEntryPoint /machine:${VYX_PE_MACHINE}
                        /nodefaultlib /opt:ref /opt:icf /debug:none)
    set_target_properties(${name} PROPERTIES SUFFIX ".efi" RUNTIME_OUTPUT_DIRECTORY ${VYX_IMAGE_DIR})
  endif()
  vyx_module_name(${name} ${name})
  _vyx_image_code(${name})
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_ENTRY)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/VyxPkg/Library/UefiImageEntryPoint/ImageEntryPoint.cpp)
    target_compile_definitions(${name} PRIVATE VYX_IMAGE_ENTRY=${ARG_ENTRY})
    list(APPEND ARG_LIBRARIES BaseIoLibIntrinsic)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} CompilerIntrinsicsLib)
  set_property(GLOBAL APPEND PROPERTY VYX_IMAGES "${name}:${ARG_KIND}")
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt, so members need no registration.
function(vyx_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Every image is checked for what it claims to be: its format, machine, subsystem and entry point.
function(vyx_add_image_check)
  get_property(images GLOBAL PROPERTY VYX_IMAGES)
  if(NOT images)
    return()
  endif()
  set(args)
  foreach(entry ${images})
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 image)
    list(GET parts 1 kind)
    list(APPEND args "${kind}=$<TARGET_FILE:${image}>")
  endforeach()
  set(sanitized 0)
  if(VYX_HOST AND VYX_SANITIZE)
    set(sanitized 1)
  endif()
  add_test(NAME images.check
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-images --target ${VYX_TARGET} --sanitized ${sanitized} ${args})
  set_tests_properties(images.check PROPERTIES LABELS "images")
endfunction()

# Ends the calling CMakeLists.txt on the PE32+ presets: host tools, hostfw and unit tests are Linux programs.
macro(vyx_host_only)
  if(NOT VYX_HOST)
    return()
  endif()
endmacro()
