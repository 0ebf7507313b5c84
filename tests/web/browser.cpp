/*
 * Starts Chromium and a Python web server as child processes for tests and talks to them from
 * outside. Both write their output to log files, and the ports they pick themselves are read back
 * from files: the server's from its log, the browser's from its profile directory. Once the
 * browser's port is known, each question to the page is a separate run of a Python DevTools
 * client, whose printed answer comes back as text. Until wait_until_ready has found that port,
 * such questions give nothing or false.
 */
#include "tests/web/browser.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace glyphpad::testing::web {

namespace {

using Clock = std::chrono::steady_clock;

std::string temporary_directory(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern itself becomes the path of the new
    // directory; an empty result means it could not be made.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

// Only the exact value "true" counts; CI=1 is taken as a person's machine.
bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool program_found(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// popen hands the line to a shell, so each word goes in single quotes and reaches the program
// unchanged, spaces and $ included. A quote inside a word closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::optional<std::string> output_of(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) {
        line += "'";
        for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "' ";
    }
    FILE* pipe = ::popen((line + "2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Nonzero covers a failing exit status, a death by signal and a program the shell did not
    // find; whatever was already read is then dropped.
    if (::pclose(pipe) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        // The clock is looked at only after done() has failed, so even a zero timeout asks once. A
        // slow done() is not interrupted, so the call can last longer than timeout.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

std::optional<Missing> missing_for_site_test(const std::vector<std::string>& programs) {
    for (const std::string& program : programs)
        if (!program_found(program))
            return Missing{program + " is not installed", program + " is not installed (tools/test.sh installs it)"};
    if (!std::filesystem::exists(std::filesystem::path(GLYPHPAD_WEB_SITE) / "index.html"))
        return Missing{"the site was not built: emscripten is not installed",
                       "the site was not built (tools/build-web.sh needs emscripten)"};
    return std::nullopt;
}

// The parent returns right after fork, before the program has started; a failed fork leaves -1,
// which running() and stop() take as no process. The child never returns from here: it becomes the
// program or exits with 127. Its setsid makes pid_ the id of a new process group too, which is
// what lets the others signal -pid_.
Process::Process(const std::vector<std::string>& command, const std::vector<std::string>& env, const std::string& log) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // putenv keeps the pointer rather than a copy; the strings in env stay alive in the child
    // until exec takes the environment over.
    for (const std::string& variable : env) ::putenv(const_cast<char*>(variable.c_str()));
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // execvp wants writable char pointers, so the words are copied; argv points into these copies
    // and must end with a null pointer.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Also reaps: when the leader has ended, this collects its status, kills what is left of its group
// and forgets the pid, so that a later stop() signals nothing.
bool Process::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
        return false;
    }
    return true;
}

void Process::stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    // Waiting after the kill leaves no zombie, and a signal that interrupts the wait only starts
    // it again.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

Process::~Process() { stop(); }

// Port 0 lets the system choose a free port, and -u turns off Python's buffering so that the line
// naming it reaches the log at once, where port() looks for it.
StaticServer::StaticServer(const std::string& directory, const std::string& cache_control) {
    log_ = temporary_directory("glyphpad-http") + "/log";
    if (cache_control.empty())
        process_.emplace(std::vector<std::string>{"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind",
                                                  "127.0.0.1", "--directory", directory},
                         std::vector<std::string>{}, log_);
    else
        process_.emplace(std::vector<std::string>{"/usr/bin/python3", "-u", GLYPHPAD_CACHED_HTTP_SERVER, directory,
                                                  cache_control},
                         std::vector<std::string>{}, log_);
}

// Blocks for up to 10 seconds on the first call, and url() goes through here too. The number
// starts 6 characters after the match, the length of " port ", and atoi stops at the space behind
// it: 40123 in the line below.
std::optional<int> StaticServer::port() {
    if (port_) return port_;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
        const std::string text = file_text(log_);
        const auto at = text.find(" port ");
        if (at != std::string::npos) {
            port_ = std::atoi(text.c_str() + at + 6);
            if (*port_ > 0) return port_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

Browser::Browser(const window::XServer& server, const std::string& url, const std::vector<std::string>& env,
                 const std::vector<std::string>& flags) {
    profile_ = temporary_directory("glyphpad-chromium");
    // Beside the profile, not in it, so the destructor removes it separately.
    log_path_ = profile_ + ".log";
    std::vector<std::string> command = {"chromium"};
    // As root Chromium runs only without its sandbox; --test-type keeps the
    // warning bar about that off the page.
    if (::geteuid() == 0) {
        command.push_back("--no-sandbox");
        command.push_back("--test-type");
    }
    for (const char* flag : {"--no-first-run", "--no-default-browser-check", "--password-store=basic",
                             "--disable-sync", "--disable-component-update", "--disable-background-networking",
                             "--remote-debugging-port=0"})
        command.push_back(flag);
    command.push_back("--user-data-dir=" + profile_);
    command.insert(command.end(), flags.begin(), flags.end());
    if (!url.empty()) command.push_back(url);
    // Home, config and cache all lie in the profile directory, so they go when it is removed.
    std::vector<std::string> environment = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.runtime_dir(),
                                            "HOME=" + profile_, "XDG_CONFIG_HOME=" + profile_ + "/config",
                                            "XDG_CACHE_HOME=" + profile_ + "/cache"};
    ::unsetenv("WAYLAND_DISPLAY");
    // Added last, and the child sets them in order, so a caller's entry replaces one of the same
    // name above.
    environment.insert(environment.end(), env.begin(), env.end());
    process_.emplace(command, environment, log_path_);
}

Browser::~Browser() {
    // The browser has to be dead before its profile is removed, or it could still write there.
    process_.reset();
    std::error_code ignored;
    if (!profile_.empty()) {
        std::filesystem::remove_all(profile_, ignored);
        std::filesystem::remove(log_path_, ignored);
    }
}

std::string Browser::log() const { return file_text(log_path_); }

bool Browser::wait_until_ready() {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        // Checked first in each round, so a browser that dies is reported at once with its log
        // instead of after 30 s.
        if (!process_->running()) {
            why_not_ = "chromium ended:\n" + log();
            return false;
        }
        if (!port_) {
            // The port it chose, on the first line.
            const std::string text = file_text(profile_ + "/DevToolsActivePort");
            // The line end shows that the number is written in full; atoi reads no further than
            // the first line.
            if (text.find('\n') != std::string::npos) port_ = std::atoi(text.c_str());
        }
        // No answer compares unequal to "true", so a page that cannot be reached yet is just asked
        // again.
        if (port_ && evaluate("document.readyState === 'complete'") == "true") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why_not_ = "chromium's page did not load within 30 s:\n" + log();
    return false;
}

std::optional<std::string> evaluate_on(int port, const std::string& expression, bool gesture) {
    return output_of(
        {"/usr/bin/python3", GLYPHPAD_DEVTOOLS_CLIENT, std::to_string(port), gesture ? "gesture" : "eval", expression});
}

std::optional<std::string> Browser::evaluate(const std::string& expression, bool gesture) {
    if (!port_) return std::nullopt;
    return evaluate_on(*port_, expression, gesture);
}

// The answer must be exactly true: a merely truthy value such as 1 does not count, so expressions
// need !! or a comparison.
bool Browser::eventually(const std::string& expression, std::chrono::milliseconds timeout) {
    return poll_until([&] { return evaluate(expression) == "true"; }, timeout, std::chrono::milliseconds(50));
}

std::optional<int> Browser::pages() {
    if (!port_) return std::nullopt;
    const auto out = output_of({"/usr/bin/python3", GLYPHPAD_DEVTOOLS_CLIENT, std::to_string(*port_), "pages"});
    if (!out) return std::nullopt;
    return std::atoi(out->c_str());
}

bool Browser::reload_with(const std::string& script) {
    if (!port_) return false;
    // The old page is marked, so that the wait below sees the new one: on a
    // busy machine the old page may still answer after the reload was sent.
    if (evaluate("window.glyphpadOldPage = true") != "true") return false;
    if (!output_of({"/usr/bin/python3", GLYPHPAD_DEVTOOLS_CLIENT, std::to_string(*port_), "reload-with", script}))
        return false;
    // The mark lives on the old window, so a new document lacks it; failed answers during the
    // reload count as not yet.
    return eventually("document.readyState === 'complete' && !window.glyphpadOldPage", std::chrono::seconds(30));
}

bool Browser::send_keys(const std::string& events) {
    if (!port_) return false;
    // True means that the client exited with status 0; what it printed is ignored.
    return output_of({"/usr/bin/python3", GLYPHPAD_DEVTOOLS_CLIENT, std::to_string(*port_), "keys", events})
        .has_value();
}

std::optional<std::string> Browser::tabs() {
    if (!port_) return std::nullopt;
    return output_of({"/usr/bin/python3", GLYPHPAD_DEVTOOLS_CLIENT, std::to_string(*port_), "tabs"});
}

}  // namespace glyphpad::testing::web
