#include "tests/window/window_manager.hpp"

#include "tests/window/desktop_state.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace glyphpad::testing::window {

namespace {

using Clock = std::chrono::steady_clock;

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The window a window manager names as its own on the root window, when the
// window names itself too (the EWMH check).
bool manager_running(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto window_property = [&](Window of) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr && count == 1 && format == 32)
            found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return found;
    };
    const Window own = window_property(DefaultRootWindow(display));
    const bool running = own != None && window_property(own) == own;
    XCloseDisplay(display);
    return running;
}

}  // namespace

std::vector<std::string> take_markers(const std::string& directory) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        found.push_back(entry.path().filename());
        std::filesystem::remove(entry.path(), ignored);
    }
    return found;
}

bool program_found(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');)
        if (!directory.empty() && ::access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

WindowManager::WindowManager(const XServer& server, const std::vector<std::string>& command,
                             const std::vector<std::string>& env)
    : server_(server) {
    char directory[] = "/tmp/glyphpad-wm-XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        why_not_ = "no directory";
        return;
    }
    directory_ = directory;
    const std::string home = directory_ + "/home";
    ::mkdir(home.c_str(), 0700);
    session_env_ = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
                    "XDG_DATA_HOME=" + home + "/.local/share", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    const std::string bus_file = directory_ + "/bus";
    const std::string log_file = directory_ + "/log";
    const std::string display = server.display();
    const std::string runtime_dir = server.runtime_dir();
    pid_ = ::fork();
    if (pid_ == 0) {
        // A process group of its own, led by this copy of the test, which
        // ends the whole group (the bus, the window manager and what the bus
        // started for it) when the test stops it, when the session ends, and
        // when the test dies.
        ::setsid();
        struct sigaction end_all {};
        end_all.sa_handler = [](int) { ::kill(0, SIGKILL); };
        ::sigaction(SIGTERM, &end_all, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == 1) ::kill(0, SIGKILL);
        const pid_t session = ::fork();
        if (session == 0) {
            ::signal(SIGTERM, SIG_DFL);
            ::setenv("DISPLAY", display.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::unsetenv("WAYLAND_DISPLAY");
            for (const std::string& variable : session_env_) ::putenv(const_cast<char*>(variable.c_str()));
            for (const std::string& variable : env) ::putenv(const_cast<char*>(variable.c_str()));
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            // The session's bus address goes to a file before the window
            // manager starts, for the programs the test starts in the session.
            std::vector<std::string> words = {"dbus-run-session", "--", "sh", "-c",
                                              "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\"; exec \"$@\"",
                                              bus_file};
            words.insert(words.end(), command.begin(), command.end());
            std::vector<char*> argv;
            for (auto& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(session, &status, 0) < 0 && errno == EINTR) {
        }
        ::kill(0, SIGKILL);
        ::_exit(0);
    }
}

bool WindowManager::wait_until_ready() {
    if (pid_ <= 0) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    const std::string bus_file = directory_ + "/bus";
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_not_ = "the window manager ended at once:\n" + log();
            return false;
        }
        // Its check window names it, and it answers a request: it handles
        // events.
        if (manager_running(server_.display()) && !file_text(bus_file).empty() &&
            window_manager_answers(server_.display())) {
            session_env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + file_text(bus_file));
            return true;
        }
        if (Clock::now() >= deadline) {
            why_not_ = "the window manager did not take the screen within 30 s:\n" + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string WindowManager::log() const { return file_text(directory_ + "/log"); }

void WindowManager::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);  // its leader ends the whole group
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
    }
}

WindowManager::~WindowManager() {
    stop();
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

}  // namespace glyphpad::testing::window
