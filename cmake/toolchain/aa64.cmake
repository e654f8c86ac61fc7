set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VYX_PE_TRIPLE aarch64-unknown-windows)
include(${CMAKE_CURRENT_LIST_DIR}/pe32plus.cmake)
