// Chromium on a test's X server, as a person starts it with the toy's page
// as its first page, read through the DevTools protocol (devtools.py); and
// the static web server the site is served from.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/window/x_session.hpp"

namespace glyphpad::testing::web {

// A program in a process group of its own, its output in a log file; the
// group ends with it (and when the test dies).
class Process {
public:
    Process(const std::vector<std::string>& command, const std::vector<std::string>& env, const std::string& log);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool running();
    // Ends the whole group.
    void stop();

private:
    pid_t pid_ = -1;
};

// python3's http.server serving `directory` on 127.0.0.1, on a free port;
// with `cache_control`, every answer carries that Cache-Control header.
class StaticServer {
public:
    explicit StaticServer(const std::string& directory, const std::string& cache_control = "");
    // The port once it serves; nothing when it did not start within a few seconds.
    std::optional<int> port();
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port().value_or(0)) + "/" + path; }
    void stop() { process_.reset(); }

private:
    std::string log_;
    std::optional<Process> process_;
    std::optional<int> port_;
};

class Browser {
public:
    // Chromium with `url` as its first page and a profile of its own; `env`
    // adds NAME=value entries to its environment, `flags` words to its
    // command line (an empty `url` leaves it to them: --app=URL).
    Browser(const window::XServer& server, const std::string& url, const std::vector<std::string>& env = {},
            const std::vector<std::string>& flags = {});
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Waits until its DevTools answer and the first page has loaded.
    bool wait_until_ready();
    const std::string& why_not() const { return why_not_; }

    // The JSON value of `expression` in the first page (as a user gesture
    // when asked); nothing when the browser did not answer.
    std::optional<std::string> evaluate(const std::string& expression, bool gesture = false);
    // Polls until `expression` is true in the page.
    bool eventually(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reloads the first page with `script` run before the page's own, and
    // waits until the new page has loaded.
    bool reload_with(const std::string& script);
    // Sends the first page key events past the X server: `events` is a JSON
    // list of Input.dispatchKeyEvent's parameters.
    bool send_keys(const std::string& events);
    // The number of open pages (tabs), or nothing when it does not answer.
    std::optional<int> pages();
    // Each page's visibility, by page id (JSON), or nothing.
    std::optional<std::string> tabs();
    bool running() { return process_->running(); }
    std::string log() const;

private:
    std::string profile_;
    std::string log_path_;
    std::optional<Process> process_;
    std::optional<int> port_;
    std::string why_not_;
};

// The JSON value of `expression` in the first page of the browser whose
// DevTools answer on `port`; nothing when it did not answer.
std::optional<std::string> evaluate_on(int port, const std::string& expression, bool gesture = false);

bool in_ci();
bool program_found(const std::string& program);

// Why a test of the built site cannot run here: the first of `programs` not
// installed, or the site not built; said for a person (`here`) and for CI,
// where it is a failure. Nothing when it can run.
struct Missing {
    std::string here;
    std::string in_ci;
};
std::optional<Missing> missing_for_site_test(const std::vector<std::string>& programs);

// A file's bytes; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);
// What `command` (run without a shell) writes, without its last line end,
// when it exits with status 0.
std::optional<std::string> output_of(const std::vector<std::string>& command);
// Asks `done` every `interval` until it holds (true) or `timeout` has passed
// (false); it is asked at least once, and once more at the end.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval);

}  // namespace glyphpad::testing::web
