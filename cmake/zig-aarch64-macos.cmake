# macOS on Apple silicon, built with Zig's toolchain; nothing here runs
# its programs, so the tests are built but not run:
#   cmake -S . -B build-macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-aarch64-macos.cmake
set(zig_target aarch64-macos)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(zig_qemu "")
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
