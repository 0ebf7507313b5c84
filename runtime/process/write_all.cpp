#include "runtime/process/write_all.hpp"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace glyphpad {

namespace {

std::int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

bool write_all(int fd, std::string_view bytes, int bound_ms) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    const std::int64_t give_up = bound_ms >= 0 ? now_ms() + bound_ms : 0;
    while (size > 0) {
        if (bound_ms >= 0) {
            // Write only once the descriptor says it takes bytes, so that a
            // stopped output cannot hold the write.
            const std::int64_t left = give_up - now_ms();
            if (left < 0) return false;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(p.revents & POLLOUT)) return false;
        }
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace glyphpad
