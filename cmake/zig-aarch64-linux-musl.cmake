# Linux on 64-bit ARM with musl, every program linked statically, built
# with Zig's toolchain and run under qemu-user:
#   cmake -S . -B build-musl-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-aarch64-linux-musl.cmake
set(zig_target aarch64-linux-musl)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zig_qemu qemu-aarch64)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
