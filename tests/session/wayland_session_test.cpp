// glyphpad-session wayland as a display manager starts it: cage runs the
// toy, and the toy's status is the launcher's. Debian's cage 0.1.4 has no
// virtual keyboard of its own, so it runs nested in the Wayland tests'
// headless sway (WLR_BACKENDS=wayland, as sway's unprivileged account, the
// pixman renderer): the keys go from sway's virtual keyboard to cage's
// window and on to the toy, and grim takes cage's outputs. The launcher is
// the build tree's test copy, told where the account's copy of the toy is,
// and (in the plain build) the Debian package's, with the package's toy,
// where the package installs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/session/session_launcher.hpp"
#include "tests/wayland/sway_session.hpp"
#include "tests/window/screen_picture.hpp"

namespace glyphpad::testing::wayland {
namespace {

using Clock = std::chrono::steady_clock;
using window::Cells;
using window::legend_screen;
using window::paint_slot;
using window::screen_reads;
using window::screen_shows;
using window::slot_shows;

constexpr std::string_view prompt = "Hit any key to return to system";
constexpr const char* cage = "/usr/bin/cage";

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

template <typename Condition>
bool poll(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a process runs the program at `path`.
bool runs(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code no_link;
        if (std::filesystem::read_symlink(entry.path() / "exe", no_link) == path) return true;
    }
    return false;
}

// The program a process runs; "" once it has ended (a dead process has none).
std::string program_of(pid_t pid) {
    std::error_code no_link;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", no_link).string();
}

// The processes below `parent`: its children, theirs, and so on.
std::vector<pid_t> descendants(pid_t parent) {
    std::vector<pid_t> found;
    std::istringstream children(
        read_file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    for (pid_t child; children >> child;) {
        found.push_back(child);
        for (pid_t below : descendants(child)) found.push_back(below);
    }
    return found;
}

class CageSessionBase : public ::testing::Test {
protected:
    void start_session() {
        session = std::make_unique<SwaySession>(std::vector<Binding>{});
        if (!session->ready()) {
            if (in_ci()) FAIL() << "no sway session, which CI must have: " << session->why_not();
            GTEST_SKIP() << "no sway session for the Wayland session test: " << session->why_not();
        }
        if (::access(cage, X_OK) != 0) {
            if (in_ci()) FAIL() << "cage is not installed (package cage), which CI must have";
            GTEST_SKIP() << "cage is not installed (package cage)";
        }
        sway_display = find_socket("");
        if (package) {
            launcher_path = place.launcher;
            toy_path = place.toy;
        } else {
            launcher_path = session->program(GLYPHPAD_SESSION_LAUNCHER, "glyphpad-session");
            toy_path = session->program(GLYPHPAD_WINDOW_BINARY, "glyphpad-window");
        }
    }

    // The launcher in wayland mode, as the session's account, with cage
    // nested in sway with `outputs` outputs, running `toy`.
    void start_launcher(int outputs, const std::string& toy) {
        std::vector<std::string> environment;
        for (const std::string& entry : session->desktop_environment())
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XDG_SESSION_TYPE=", 0) != 0)
                environment.push_back(entry);
        environment.insert(environment.end(),
                           {"WLR_BACKENDS=wayland", "WLR_RENDERER=pixman", "WLR_WL_OUTPUTS=" + std::to_string(outputs),
                            "SDL_AUDIODRIVER=dummy", "GLYPHPAD_SESSION_TOY=" + toy,
                            std::string("GLYPHPAD_SESSION_CAGE=") + cage});
        launcher = std::make_unique<Client>(
            session->account(),
            std::vector<std::string>{launcher_path, "wayland"},
            environment, session->path("launcher.out"), session->path("launcher.err"));
    }

    // The name of a Wayland socket in the session's runtime directory other
    // than `besides`, once there is one; "" if none came.
    std::string find_socket(const std::string& besides) const {
        std::string found;
        poll([&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(session->runtime_dir(), error)) {
                const std::string name = entry.path().filename();
                if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos && entry.is_socket() &&
                    name != besides) {
                    found = name;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // cage's own socket, once cage has made it.
    std::string cage_socket() const { return find_socket(sway_display); }

    std::string launcher_errors() const { return read_file(session->path("launcher.err")); }

    ::testing::AssertionResult paints(const std::string& chord, const window::Screenshot& screen, int slot,
                                      std::uint8_t code) {
        if (!session->type(chord)) return ::testing::AssertionFailure() << "could not type " << chord;
        Cells cells;
        return screen_reads(screen, [&](const Cells& shown) { return slot_shows(shown, slot, code); }, cells);
    }

    // Ctrl+Pause, then keys until the launcher ends: with status 0, cage and
    // the toy gone, its private directory removed.
    ::testing::AssertionResult break_and_key_end_it(const window::Screenshot& screen) {
        if (!session->type("ctrl+Pause")) return ::testing::AssertionFailure() << "could not type ctrl+Pause";
        Cells shown;
        auto reported = screen_reads(
            screen,
            [](const Cells& cells) {
                for (int row = 1; row < 25; ++row) {
                    const std::string report(reinterpret_cast<const char*>(cells.codes[row - 1].data()), 7);
                    const std::string next(reinterpret_cast<const char*>(cells.codes[row].data()), prompt.size());
                    if (report == "*Break*" && next == prompt) return true;
                }
                return false;
            },
            shown);
        if (!reported) return reported;
        // The prompt drops the keys of its first moments.
        for (int tries = 0; tries < 50 && launcher->running(); ++tries) {
            if (!session->type("x")) return ::testing::AssertionFailure() << "could not type x";
            launcher->wait_for_end(std::chrono::milliseconds(200));
        }
        const auto status = launcher->wait_for_end(std::chrono::seconds(10));
        if (!status) return ::testing::AssertionFailure() << "the launcher is still running";
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return ::testing::AssertionFailure() << "the launcher ended with " << window::describe_status(*status)
                                                 << "; its errors:\n" << launcher_errors();
        if (runs(toy_path)) return ::testing::AssertionFailure() << "the toy still runs";
        if (!poll([&] { return ::access((session->runtime_dir() + "/" + cage_display).c_str(), F_OK) != 0; }))
            return ::testing::AssertionFailure() << "cage's socket is still there";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(session->runtime_dir(), error))
            if (entry.path().filename().string().rfind("glyphpad-session.", 0) == 0)
                return ::testing::AssertionFailure() << "the launcher left " << entry.path();
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<SwaySession> session;
    std::unique_ptr<Client> launcher;
    std::string sway_display, cage_display, launcher_path, toy_path;
    // The package's launcher and toy, where they install, instead of the
    // build tree's copies.
    bool package = false;
    LauncherPlace place;
};

class CageSession : public CageSessionBase, public ::testing::WithParamInterface<SessionLauncher> {
protected:
    void SetUp() override {
        std::string why_not;
        package = GetParam() == SessionLauncher::package;
        if (place_launcher(GetParam(), place, why_not)) return;
        if (in_ci()) FAIL() << why_not;
        GTEST_SKIP() << why_not;
    }
};

// The build tree's launcher only, whose toy a test may choose.
using CageLauncherFailure = CageSessionBase;

TEST_P(CageSession, TheToyFillsCagesOutputPlaysAndItsEndIsTheLaunchersStatus0) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    start_launcher(1, toy_path);
    cage_display = cage_socket();
    ASSERT_FALSE(cage_display.empty()) << "cage made no socket; the launcher's errors:\n" << launcher_errors();
    const window::Screenshot screen = session->nested_output(cage_display, "WL-1");
    ASSERT_TRUE(screen_shows(screen, legend_screen())) << launcher_errors();

    ASSERT_TRUE(paints("g", screen, 0, 'g'));
    ASSERT_TRUE(paints("shift+p", screen, 1, 'P'));
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'g');
    paint_slot(expected, 1, 'P');
    EXPECT_TRUE(screen_shows(screen, expected));
    EXPECT_TRUE(break_and_key_end_it(screen));
}

// cage lays every window over all of its outputs, the newest on top: the
// toy makes no black window for the second output, which would hide it.
TEST_P(CageSession, WithTwoOutputsTheToyIsSeen) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    start_launcher(2, toy_path);
    cage_display = cage_socket();
    ASSERT_FALSE(cage_display.empty()) << "cage made no socket; the launcher's errors:\n" << launcher_errors();
    const window::Screenshot layout = session->nested_output(cage_display, "");
    ASSERT_TRUE(screen_shows(layout, legend_screen())) << launcher_errors();
    ASSERT_TRUE(paints("g", layout, 0, 'g'));
    EXPECT_TRUE(break_and_key_end_it(layout));
}

// The login session's toy dies with its launcher: cage and the toy are gone
// 2 s after the launcher's whole process group was killed with SIGKILL.
TEST_P(CageSession, CageAndTheToyDieWithTheLauncher) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    start_launcher(1, toy_path);
    cage_display = cage_socket();
    ASSERT_FALSE(cage_display.empty()) << "cage made no socket; the launcher's errors:\n" << launcher_errors();
    ASSERT_TRUE(screen_shows(session->nested_output(cage_display, "WL-1"), legend_screen())) << launcher_errors();
    // The launcher's one child is cage; the toy runs under cage.
    const std::vector<pid_t> below = descendants(launcher->pid());
    const auto running = [&](const std::string& program) {
        for (pid_t pid : below)
            if (program_of(pid) == program) return true;
        return false;
    };
    ASSERT_TRUE(running(cage));
    ASSERT_TRUE(running(toy_path));
    ASSERT_EQ(::kill(-launcher->pid(), SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(running(toy_path)) << "the toy still runs 2 s after its launcher was killed";
    EXPECT_FALSE(running(cage)) << "cage still runs 2 s after the launcher was killed";
    EXPECT_TRUE(launcher->wait_for_end(std::chrono::seconds(1)));
}

// Cage ends with status 0 whatever its program did: the launcher tells the
// toy's own status, and why, at once.
TEST_F(CageLauncherFailure, AToyThatCannotStartEndsTheSessionWithItsStatusAndWhy) {
    start_session();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string failing = session->program(FAILING_TOY_SCRIPT, "failing-toy");
    start_launcher(1, failing);
    const auto status = launcher->wait_for_end(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "the launcher still runs after 10 s";
    ASSERT_TRUE(WIFEXITED(*status)) << window::describe_status(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 3) << launcher_errors();
    const std::string errors = launcher_errors();
    EXPECT_NE(errors.find("the toy cannot open its window"), std::string::npos) << errors;
    EXPECT_NE(errors.find("glyphpad-session: " + failing + " could not run: it ended with status 3"),
              std::string::npos)
        << errors;
}

INSTANTIATE_TEST_SUITE_P(BuildTree, CageSession, ::testing::Values(SessionLauncher::build_tree));
#ifdef GLYPHPAD_TEST_PACKAGE
INSTANTIATE_TEST_SUITE_P(Package, CageSession, ::testing::Values(SessionLauncher::package));
#endif

}  // namespace
}  // namespace glyphpad::testing::wayland
