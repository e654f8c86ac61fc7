set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VYX_PE_TRIPLE x86_64-unknown-windows)
include(${CMAKE_CURRENT_LIST_DIR}/pe32plus.cmake)
