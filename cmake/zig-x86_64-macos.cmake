# macOS on x86-64, built with Zig's toolchain; nothing here runs its
# programs, so the tests are built but not run:
#   cmake -S . -B build-macos-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-x86_64-macos.cmake
set(zig_target x86_64-macos)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_qemu "")
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
