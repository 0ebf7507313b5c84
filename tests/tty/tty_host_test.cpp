// The text screen the terminal and console hosts share, on a
// pseudo-terminal: the ways out through the hand-back record, and the
// console host's take-over, which changes nothing when its watchdog cannot
// start.
#include "runtime/tty/tty_host.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/console/console_host.hpp"
#include "runtime/core/text_screen.hpp"
#include "tests/process/pty_pair.hpp"

namespace glyphpad {
namespace {

using testing::PtyPair;
using namespace std::chrono_literals;

class TestTty final : public TtyHost {
public:
    explicit TestTty(int fd) : TtyHost(25) { set_screen_fd(fd); }
    using TtyHost::output_mutex;
    using TtyHost::record;

    void speaker_play(std::uint16_t, std::uint32_t) override {}
    void speaker_silence() override {}
    [[noreturn]] void end_process(const ScreenModel&) override { std::abort(); }

    std::atomic<int> reapplied{0};

private:
    void reapply_modes() override { ++reapplied; }
};

// A host for a test of its hand-back. After it the output lock stays taken,
// as the program's host keeps it until the process has ended; the program
// never destroys a host that has handed back, and destroying a mutex still
// locked is undefined. So, like the program's, the host lives on.
TestTty& host_to_hand_back(int fd) {
    static std::vector<std::unique_ptr<TestTty>>& handed_back = *new std::vector<std::unique_ptr<TestTty>>;
    return *handed_back.emplace_back(std::make_unique<TestTty>(fd));
}

// A frame being written when a signal ends the toy is finished first: the
// hand-back's bytes never land inside an escape sequence.
TEST(TtyHost, ASignalsHandBackWaitsForTheFrameBeingWritten) {
    PtyPair pty;
    TestTty& tty = host_to_hand_back(pty.slave);
    tty.record().push_undo(Undo::bytes(pty.slave, "<back>"));
    std::promise<void> holding;
    std::thread frame([&] {
        std::lock_guard lock(tty.output_mutex());
        ASSERT_EQ(::write(pty.slave, "\x1b[1", 3), 3);
        holding.set_value();
        std::this_thread::sleep_for(30ms);
        ASSERT_EQ(::write(pty.slave, "0;5H", 4), 4);
    });
    holding.get_future().wait();
    EXPECT_TRUE(tty.hand_back(EndReason::outside_signal(SIGTERM)));
    frame.join();
    const std::string expected = "\x1b[10;5H<back>";
    EXPECT_EQ(pty.read(expected.size()), expected);
    // Taken, the output lock is never given back: no frame follows.
    EXPECT_FALSE(tty.output_mutex().try_lock());
}

// Once a signal's hand-back has written its bytes, the program's thread,
// which goes on until the process has died, writes no frame: the output
// lock stays with the hand-back. (In a child, whose frame would block for
// good.)
TEST(TtyHost, NoFrameFollowsASignalsHandBack) {
    PtyPair pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestTty tty(pty.slave);
        tty.record().push_undo(Undo::bytes(pty.slave, "<back>"));
        tty.hand_back(EndReason::outside_signal(SIGTERM));
        ScreenModel screen{};
        screen.used = true;
        tty.show(screen);
        ::_exit(0);
    }
    const std::string written = pty.read(1000, 500ms);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(written, "<back>") << "a frame after the hand-back";
}

// A writer stuck on a terminal that takes no output is not waited for; when
// it comes unstuck, the frames after it write nothing.
TEST(TtyHost, TheHandBackWritesItsBytesAnywayWhenTheFrameNeverEndsAndNoFrameFollows) {
    PtyPair pty;
    TestTty& tty = host_to_hand_back(pty.slave);
    tty.record().push_undo(Undo::bytes(pty.slave, "<back>"));
    std::promise<void> holding;
    std::promise<void> release;
    std::thread stuck([&] {
        std::lock_guard lock(tty.output_mutex());
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    auto done = std::async(std::launch::async, [&] { return tty.hand_back(EndReason::outside_signal(SIGTERM)); });
    EXPECT_EQ(done.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(pty.read(6), "<back>");
    release.set_value();
    stuck.join();
    ScreenModel screen{};
    screen.used = true;
    tty.show(screen);
    EXPECT_EQ(pty.read(1, 200ms), "") << "a frame after the hand-back";
}

// A continue after the hand-back has begun must not make the tty raw again.
TEST(TtyHost, AContinueReappliesTheModesOnlyUntilAHandBackBegins) {
    PtyPair pty;
    TestTty tty(pty.slave);
    tty.on_continue();
    tty.handle_news();
    EXPECT_EQ(tty.reapplied.load(), 1);

    tty.record().begin();
    tty.on_continue();
    tty.handle_news();
    EXPECT_EQ(tty.reapplied.load(), 1);
}

bool watchdog_fails(console::ConsoleWatchdog&, int, const char*) {
    errno = EAGAIN;
    return false;
}
bool watchdog_starts(console::ConsoleWatchdog&, int, const char*) {
    return true;
}

// The console host starts its watchdog before it changes anything; without
// one it declines, and the tty is as it was. (On a pseudo-terminal the
// console's own ioctls fail; its size and modes show the changes.)
TEST(ConsoleHost, WithoutAWatchdogItDeclinesBeforeChangingAnything) {
    {
        PtyPair pty(30, 100);
        console::ConsoleHost host(pty.slave, "", watchdog_fails);
        std::string why;
        EXPECT_FALSE(host.take_over(why));
        EXPECT_NE(why.find("watchdog"), std::string::npos) << why;
        EXPECT_EQ(pty.size().ws_row, 30);
        EXPECT_EQ(pty.size().ws_col, 100);
        EXPECT_TRUE(pty.canonical());
    }
    {
        PtyPair pty(30, 100);
        console::ConsoleHost host(pty.slave, "", watchdog_starts);
        std::string why;
        EXPECT_TRUE(host.take_over(why));
        EXPECT_EQ(pty.size().ws_row, 25);
        EXPECT_EQ(pty.size().ws_col, 80);
        EXPECT_FALSE(pty.canonical());
    }
}

}  // namespace
}  // namespace glyphpad
