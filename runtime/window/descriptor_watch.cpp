#include "runtime/window/descriptor_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runtime/process/thread_signal_stack.hpp"

namespace glyphpad::window {

DescriptorWatch::DescriptorWatch(std::function<void()> ready) : ready_(std::move(ready)) {
    interrupt_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (interrupt_ < 0) return;
    thread_ = start_thread("glyphpad-watch", [this] { run(); });
}

DescriptorWatch::~DescriptorWatch() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        const std::uint64_t one = 1;
        while (::write(interrupt_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (interrupt_ >= 0) ::close(interrupt_);
}

void DescriptorWatch::watch(int fd, short events) {
    {
        std::lock_guard lock(mutex_);
        if (fd_ == fd && events_ == events) return;
        fd_ = fd;
        events_ = events;
    }
    const std::uint64_t one = 1;
    while (::write(interrupt_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DescriptorWatch::run() {
    for (;;) {
        pollfd fds[2] = {{interrupt_, POLLIN, 0}, {-1, 0, 0}};
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            fds[1] = {fd_, events_, 0};  // poll skips a negative descriptor
        }
        if (::poll(fds, 2, -1) < 0) continue;  // EINTR, or no memory: tried again
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t r = ::read(interrupt_, &count, sizeof count);
            continue;  // the wait asked for now, or the stop
        }
        if (fds[1].revents == 0) continue;
        {
            std::lock_guard lock(mutex_);
            // A wait asked for meanwhile is the next one.
            if (fd_ != fds[1].fd || events_ != fds[1].events) continue;
            fd_ = -1;
            events_ = 0;
        }
        ready_();
    }
}

}  // namespace glyphpad::window
