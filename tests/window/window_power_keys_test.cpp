// The power keys and logind: the toy asks logind, on a system bus of the
// test's own, to hold off the power, suspend and hibernate keys and not the
// lid; a refusal is said on standard error; a bus that never answers is
// given up after a second, and the toy plays meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/window_fixture.hpp"

namespace glyphpad::testing::window {
namespace {

using namespace std::chrono_literals;

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program of the test's, ended (SIGKILL) and waited for with the test.
class Helper {
public:
    Helper(std::vector<std::string> command, const std::vector<std::string>& environment) {
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> entries = environment;
        pid_ = ::fork();
        if (pid_ == 0) {
            for (std::string& entry : entries) ::putenv(entry.data());
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Helper() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

private:
    pid_t pid_ = -1;
};

const std::string not_held = "glyphpad-window: the power, suspend and hibernate keys are not held off: ";

class PowerKeys : public WindowTest {
protected:
    // A system bus of its own in the server's directory, with the stand-in
    // for logind on it answering as `mode` says.
    void start_logind(const char* mode) {
        if (!std::filesystem::exists("/usr/bin/dbus-daemon")) {
            if (in_ci()) FAIL() << "dbus-daemon (dbus) is not installed (tools/test.sh installs it)";
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        const std::string socket = server->runtime_dir() + "/system_bus";
        bus_address = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socket;
        bus = std::make_unique<Helper>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                                     "--config-file=" GLYPHPAD_TEST_SYSTEM_BUS_CONF, "--address=unix:path=" + socket},
            std::vector<std::string>{});
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket); })) << "dbus-daemon did not start";
        record = server->runtime_dir() + "/inhibited";
        const std::string ready = server->runtime_dir() + "/logind-ready";
        logind = std::make_unique<Helper>(std::vector<std::string>{GLYPHPAD_FAKE_LOGIND, mode, record, ready},
                                          std::vector<std::string>{bus_address});
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); })) << "the stand-in for logind did not start";
    }

    void start_toy_on_bus() {
        toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY, std::vector<std::string>{bus_address});
        ASSERT_TRUE(screen_shows(*server, legend_screen())) << toy->standard_error();
    }

    std::string bus_address, record;
    std::unique_ptr<Helper> bus, logind;
};

// A laptop closed while the toy runs sleeps, and shows its lock screen on
// waking: the lid is no way out, and a toy that kept it from sleeping would
// play on in a bag.
TEST_F(PowerKeys, ThePowerSuspendAndHibernateKeysAreHeldOffAndTheLidIsNot) {
    start_server();
    if (IsSkipped()) return;
    start_logind("grant");
    if (IsSkipped() || HasFatalFailure()) return;
    start_toy_on_bus();
    ASSERT_TRUE(eventually([&] { return !read_text(record).empty(); })) << "logind was not asked";
    EXPECT_EQ(read_text(record), "handle-power-key:handle-suspend-key:handle-hibernate-key\n");
    EXPECT_TRUE(paints("a", 0, 'a'));
    EXPECT_EQ(toy->standard_error().find(not_held), std::string::npos) << toy->standard_error();
}

TEST_F(PowerKeys, ARefusalIsSaidOnStandardErrorAndTheToyPlaysOn) {
    start_server();
    if (IsSkipped()) return;
    start_logind("refuse");
    if (IsSkipped() || HasFatalFailure()) return;
    start_toy_on_bus();
    EXPECT_TRUE(eventually([&] { return toy->standard_error().find(not_held) != std::string::npos; }))
        << toy->standard_error();
    EXPECT_EQ(toy->standard_error(), not_held + "Permission denied\n");
    EXPECT_TRUE(paints("a", 0, 'a'));
}

// A system bus that takes the connection and never says a word: sd-bus
// would wait 25 s for an answer (and longer for the connection). The legend
// shows and keys paint meanwhile, and the toy gives up within seconds.
TEST_F(PowerKeys, ABusThatNeverAnswersStallsNothingAndIsGivenUp) {
    start_server();
    if (IsSkipped()) return;
    const std::string path = server->runtime_dir() + "/silent_bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    bus_address = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + path;
    start_toy_on_bus();
    EXPECT_TRUE(paints("a", 0, 'a'));
    EXPECT_TRUE(eventually([&] { return toy->standard_error().find(not_held) != std::string::npos; }, 5s))
        << toy->standard_error();
    EXPECT_EQ(toy->standard_error(), not_held + "logind did not answer within 1000 ms\n");
    EXPECT_TRUE(paints("b", 1, 'b'));
    ::close(listener);
}

}  // namespace
}  // namespace glyphpad::testing::window
