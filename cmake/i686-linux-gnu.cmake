# Linux on 32-bit x86 (Debian i386). Its programs run directly, as a 64-bit
# kernel runs them itself, with Debian's multiarch i386 libraries
# (libc6:i386, libstdc++6:i386); qemu-i386 hangs in fork.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(cross_triplet i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_qemu "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
