#include "runtime/process/redirected_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runtime/core/break_check.hpp"

namespace glyphpad {

namespace {

constexpr int no_wake_pipe_poll_ms = 20;

}  // namespace

RedirectedInput::RedirectedInput() {
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
}

void RedirectedInput::wake() {
    if (wake_pipe_[1] < 0) return;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &byte, 1);
}

InputByte RedirectedInput::next(const std::function<void()>& before_wait) {
    for (;;) {
        if (position_ < length_) return {InputByte::Status::byte, static_cast<std::uint8_t>(buffer_[position_++])};
        before_wait();
        if (break_request.load(std::memory_order_relaxed)) return {InputByte::Status::interrupted, 0};

        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        // Without a wake pipe nothing ends the sleep on a break: look again
        // every little while instead.
        const bool can_wake = wake_pipe_[0] >= 0;
        if (::poll(fds, can_wake ? 2 : 1, can_wake ? -1 : no_wake_pipe_poll_ms) < 0 && errno != EINTR)
            return {InputByte::Status::end, 0};
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return {InputByte::Status::end, 0};
            length_ = static_cast<std::size_t>(n);
            position_ = 0;
        }
    }
}

}  // namespace glyphpad
