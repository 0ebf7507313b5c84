// The wait on a descriptor of the toy's own (the session bus's) in place of
// SDL's event wait: one call per wait that ended, none while the owner has
// not asked for the next, a changed wait in place of the old one, and a stop
// that never hangs.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "runtime/window/descriptor_watch.hpp"

namespace glyphpad::window {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        ::close(read_end);
        ::close(write_end);
    }
    void put() const { ASSERT_EQ(::write(write_end, "x", 1), 1); }
    void take() const {
        char c;
        ASSERT_EQ(::read(read_end, &c, 1), 1);
    }
};

// Counts the calls, and waits for a number of them.
class Calls {
public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    // Whether `count` calls were made within `bound`.
    bool reach(int count, std::chrono::milliseconds bound = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(DescriptorWatch, OneCallPerWaitAndNoneUntilTheNextIsAskedFor) {
    Pipe pipe;
    Calls calls;
    DescriptorWatch watch(calls.callback());
    ASSERT_TRUE(watch.running());
    watch.watch(pipe.read_end, POLLIN);
    pipe.put();
    ASSERT_TRUE(calls.reach(1));
    // Still readable, but the owner has not asked again: no more calls.
    EXPECT_FALSE(calls.reach(2, 200ms));
    watch.watch(pipe.read_end, POLLIN);
    ASSERT_TRUE(calls.reach(2)) << "the next wait asked for, on a descriptor still readable";
    pipe.take();
    watch.watch(pipe.read_end, POLLIN);
    EXPECT_FALSE(calls.reach(3, 200ms)) << "nothing to read, yet a call";
    pipe.put();
    EXPECT_TRUE(calls.reach(3));
}

TEST(DescriptorWatch, AChangedWaitReplacesTheOneUnderWay) {
    Pipe first, second;
    Calls calls;
    DescriptorWatch watch(calls.callback());
    watch.watch(first.read_end, POLLIN);
    watch.watch(second.read_end, POLLIN);
    first.put();
    EXPECT_FALSE(calls.reach(1, 200ms)) << "the old wait still ran";
    second.put();
    EXPECT_TRUE(calls.reach(1));
    // No wait at all: nothing calls.
    second.take();
    first.take();
    watch.watch(-1, 0);
    first.put();
    second.put();
    EXPECT_FALSE(calls.reach(2, 200ms));
}

TEST(DescriptorWatch, StopsWhileWaitingAndWhileIdle) {
    Pipe pipe;
    Calls calls;
    {
        DescriptorWatch waiting(calls.callback());
        waiting.watch(pipe.read_end, POLLIN);
    }
    { DescriptorWatch idle(calls.callback()); }
    EXPECT_EQ(calls.count(), 0);
}

}  // namespace
}  // namespace glyphpad::window
