// glyphpad-session when the toy cannot start: the reason goes to standard
// error, which the display manager logs, and the launcher ends at once with
// a status that is not 0, so that the login screen comes back. Run through
// the build tree's test copy, whose toy and cage a test may choose.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/x_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// No black screen that stays: the launcher has ended by then.
constexpr auto start_limit = std::chrono::seconds(10);

struct Ended {
    std::optional<int> status;  // nothing: still running at the limit (then killed)
    std::string standard_error;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch directory for the test's own files, removed at the end.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/glyphpad-session-test-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs the launcher with `arguments` and the environment changes (NAME=value
// sets, NAME alone unsets), standard input and output /dev/null.
Ended run_launcher(const Scratch& scratch, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
    const std::string error_path = scratch.path() + "/stderr";
    std::vector<std::string> args{GLYPHPAD_SESSION_LAUNCHER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        for (const std::string& change : environment) {
            const std::size_t equals = change.find('=');
            if (equals == std::string::npos)
                ::unsetenv(change.c_str());
            else
                ::setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        const int err = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Ended ended;
    const auto deadline = Clock::now() + start_limit;
    int status = 0;
    while (Clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended.status = status;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended.status) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ended.standard_error = read_all(error_path);
    return ended;
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    // NAME=value, or NAME to unset; @ in a value is the scratch directory,
    // @X an X server of its own, and XAUTHORITY=@untrusted an authority
    // file with an untrusted client's cookie for that server (after @X).
    std::vector<std::string> environment;
    int status;                          // the launcher's exit status
    std::vector<std::string> messages;   // each in its standard error
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

const std::string failing_toy = FAILING_TOY_SCRIPT;

const FailureCase failure_cases[] = {
    // A display where no server runs: the server's own keys cannot be
    // turned off, and no toy starts.
    {"x11_display_without_a_server", {"x11"}, {"DISPLAY=:65000"}, 1,
     {"Cannot open display", "glyphpad-session: the X server's own keys", "no toy without that"}},
    // A client the server does not trust (the SECURITY extension's
    // untrusted cookie, as ssh -X gives) can change no keymap: it sees
    // neither XInput nor XKB. No toy starts.
    {"x11_keymaps_that_cannot_be_changed", {"x11"}, {"DISPLAY=@X", "XAUTHORITY=@untrusted"}, 1,
     {"glyphpad-session-keys: the X server has no XInput 2", "glyphpad-session: the X server's own keys",
      "no toy without that"}},
    // A toy that fails in its own way, on a server (@X): its status is the launcher's.
    {"x11_toy_that_fails", {"x11"}, {"DISPLAY=@X", "GLYPHPAD_SESSION_TOY=" + failing_toy}, 3,
     {"the toy cannot open its window", "ended with status 3"}},
    {"x11_without_a_display", {"x11"}, {"DISPLAY"}, 1, {"DISPLAY is not set"}},
    {"toy_missing", {"x11"}, {"DISPLAY=:65000", "GLYPHPAD_SESSION_TOY=@/no-such-toy"}, 1, {"no-such-toy is missing"}},
    {"wayland_without_cage", {"wayland"}, {"GLYPHPAD_SESSION_CAGE=@/no-such-cage"}, 1, {"needs cage"}},
    {"no_mode", {}, {}, 2, {"usage: glyphpad-session wayland|x11"}},
    {"unknown_mode", {"gnome"}, {}, 2, {"usage: glyphpad-session wayland|x11"}},
};

class LauncherFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LauncherFailure, SaysWhyAndEndsAtOnceWithAStatusNot0) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    std::vector<std::string> environment;
    std::unique_ptr<glyphpad::testing::window::XServer> server;
    for (std::string change : GetParam().environment) {
        if (change == "XAUTHORITY=@untrusted") {
            ASSERT_TRUE(server) << "XAUTHORITY=@untrusted comes after DISPLAY=@X";
            const std::string file = scratch.path() + "/untrusted";
            ASSERT_EQ(server->run("xauth -f '" + file + "' generate \"$DISPLAY\" . untrusted timeout 0 2>/dev/null"), 0)
                << "xauth could not make an untrusted cookie";
            change = "XAUTHORITY=" + file;
        } else if (const std::size_t at = change.find("@X"); at != std::string::npos) {
            server = std::make_unique<glyphpad::testing::window::XServer>(320, 200);
            if (!server->ready()) GTEST_SKIP() << "no X server: " << server->why_not();
            change.replace(at, 2, server->display());
        } else if (const std::size_t at = change.find('@'); at != std::string::npos) {
            change.replace(at, 1, scratch.path());
        }
        environment.push_back(change);
    }
    const Ended ended = run_launcher(scratch, GetParam().arguments, environment);
    ASSERT_TRUE(ended.status) << "still running after 10 s; standard error:\n" << ended.standard_error;
    ASSERT_TRUE(WIFEXITED(*ended.status)) << "wait status " << *ended.status;
    EXPECT_EQ(WEXITSTATUS(*ended.status), GetParam().status) << ended.standard_error;
    for (const std::string& message : GetParam().messages)
        EXPECT_NE(ended.standard_error.find(message), std::string::npos)
            << "no \"" << message << "\" in:\n" << ended.standard_error;
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherFailure, ::testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
