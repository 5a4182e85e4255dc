# Linux on x86-64 with musl, every program linked statically, built with
# Zig's toolchain; its programs run here as they are:
#   cmake -S . -B build-musl-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-x86_64-linux-musl.cmake
set(zig_target x86_64-linux-musl)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_qemu "")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
