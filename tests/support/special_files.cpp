/*
 * Creates a FIFO or a socket name through the POSIX calls and throws when that fails, while the
 * Windows variants mark the running test as skipped.
 */
#include "special_files.h"

#include <gtest/gtest.h>

#include "platform_skips.h"

#ifdef _WIN32

// GTEST_SKIP returns from this function only, so the calling test's next lines still run unless it
// checks for the skip.
void make_fifo(const std::filesystem::path&) { GTEST_SKIP() << NO_FIFOS; }

void make_socket(const std::filesystem::path&) { GTEST_SKIP() << NO_SOCKET_FILES; }

#else

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

void make_fifo(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
}

void make_socket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) throw std::runtime_error("socket name too long: " + name);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int socket_descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the name, and close leaves it there. A failed socket() gives -1, which makes
    // bind fail too, so one check covers both.
    const bool bound = bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socket_descriptor);
    if (!bound) throw std::runtime_error("bind failed: " + name);
}

#endif
