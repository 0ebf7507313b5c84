// SDL's event wait cannot wait on a file descriptor of the toy's own (the
// session bus's): a thread of its own waits on it instead, and tells the
// SDL thread when it is ready, through a callback that pushes an SDL event.
// So the SDL thread sleeps in SDL's event wait until there is news, rather
// than wake at a steady rate to look.
//
// One wait at a time: once the descriptor was ready and the callback ran,
// the thread waits for nothing until the owner has read what was there and
// asks for the next wait (else a descriptor that stays readable would call
// it without end). The thread never reads nor writes the descriptor.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace glyphpad::window {

class DescriptorWatch {
public:
    // `ready` runs on the watch's thread, once per wait that ended.
    explicit DescriptorWatch(std::function<void()> ready);
    // Stops the thread and waits for it.
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    // Whether the thread and its way to be stopped could be made.
    bool running() const { return thread_.joinable(); }
    // Waits for `fd` to be ready for `events` (poll's POLLIN, POLLOUT), in
    // place of a wait that has not ended yet. Asking again for the wait
    // that is under way changes nothing.
    void watch(int fd, short events);

private:
    void run();

    std::function<void()> ready_;
    int interrupt_ = -1;  // an eventfd: the wait changed, or the thread is to stop
    std::mutex mutex_;
    int fd_ = -1;         // under mutex_: the wait asked for, -1 for none
    short events_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace glyphpad::window
