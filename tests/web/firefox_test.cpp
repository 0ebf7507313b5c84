// The browser toy in Debian's Firefox ESR on a private Xvfb under openbox,
// with keys through XTEST (xdotool), the page's state through WebDriver BiDi
// (bidi.py) and sound through a private PulseAudio null sink: Firefox has no
// keyboard lock, so the card warns the parent; keys paint, each with its
// tone, and the stop stops. Without Firefox ESR it skips, saying why; in CI
// (CI=true) it fails instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pulse_null_sink.hpp"
#include "tests/web/browser.hpp"
#include "tests/window/screen_picture.hpp"
#include "tests/window/window_manager.hpp"
#include "tests/window/x_session.hpp"

namespace glyphpad::testing::web {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using window::Cells;
using window::legend_screen;
using window::paint_slot;

constexpr std::string_view prompt = "Hit any key to return to system";

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The output of a shell command line, when it exits with status 0.
std::optional<std::string> output_of(const std::string& line) {
    FILE* pipe = ::popen((line + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string shell_quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Firefox ESR with a profile of its own, its BiDi on a port it chooses.
class Firefox {
public:
    Firefox(const window::XServer& server, const std::string& url, const std::vector<std::string>& env) {
        profile_ = server.runtime_dir() + "/firefox-profile";
        fs::create_directories(profile_);
        // A first run without its welcome pages and questions. The notice
        // that fullscreen began, which covers the top of the screen for a
        // few seconds, is left out so that screenshots show the page alone.
        std::ofstream prefs(profile_ + "/user.js");
        for (const char* pref : {
                 "browser.shell.checkDefaultBrowser\", false", "datareporting.policy.dataSubmissionEnabled\", false",
                 "toolkit.telemetry.reportingpolicy.firstRun\", false", "browser.aboutwelcome.enabled\", false",
                 "browser.startup.homepage_override.mstone\", \"ignore\"", "full-screen-api.warning.timeout\", 0",
                 "full-screen-api.transition-duration.enter\", \"0 0\"",
                 "full-screen-api.transition-duration.leave\", \"0 0\"", "pointer-lock-api.warning.timeout\", 0",
                 "app.update.auto\", false", "browser.tabs.warnOnClose\", false"})
            prefs << "user_pref(\"" << pref << ");\n";
        prefs.close();
        log_ = profile_ + ".log";
        std::vector<std::string> environment = {"DISPLAY=" + server.display(),
                                                "XDG_RUNTIME_DIR=" + server.runtime_dir(), "HOME=" + profile_,
                                                "MOZ_CRASHREPORTER_DISABLE=1"};
        environment.insert(environment.end(), env.begin(), env.end());
        process_.emplace(std::vector<std::string>{"firefox-esr", "--no-remote", "--profile", profile_,
                                                  "--remote-debugging-port=0", url},
                         environment, log_);
    }

    // Waits until its BiDi answers and the first page has loaded.
    bool wait_until_ready() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!process_->running()) return false;
            if (address_.empty()) {
                const std::string text = file_text(log_);
                const std::string mark = "WebDriver BiDi listening on ";
                const auto at = text.find(mark);
                if (at != std::string::npos) address_ = text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
            }
            if (!address_.empty() && evaluate("document.readyState === 'complete'") == "true") return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    std::optional<std::string> evaluate(const std::string& expression) {
        if (address_.empty()) return std::nullopt;
        return output_of("/usr/bin/python3 " GLYPHPAD_BIDI_CLIENT " " + shell_quoted(address_) + " eval " + shell_quoted(expression));
    }

    bool eventually(const std::string& expression, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (evaluate(expression) == "true") return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(100ms);
        }
    }

    std::string log() const { return file_text(log_); }

private:
    std::string profile_;
    std::string log_;
    std::string address_;
    std::optional<Process> process_;
};

// Firefox under remote control marks the top left corner of its fullscreen
// with a few red pixels, above the toy's cells: they are taken as shown.
const std::vector<window::Area> remote_control_mark = {{0, 0, 8, 40}};

::testing::AssertionResult firefox_shows(const window::XServer& server, const Cells& expected) {
    return window::screen_shows(server, expected, std::chrono::seconds(10), remote_control_mark);
}

// Polls until the screen's cells, read with the mark taken as black, show
// `text` on some row.
bool firefox_shows_text(const window::XServer& server, std::string_view text) {
    const auto screenshot = window::whole_screen(server);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto shot = screenshot()) {
            for (const window::Area& area : remote_control_mark)
                for (int y = area.y; y < area.y + area.height && y < shot->height; ++y)
                    for (int x = area.x; x < area.x + area.width && x < shot->width; ++x)
                        shot->pixels[static_cast<std::size_t>(y) * shot->width + x] = 0;
            if (const auto cells = window::read_cells(*shot); cells && window::shows_text(*cells, text)) return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The runs of sound between silences of 10 ms or more, in seconds.
std::vector<double> sound_lengths(const std::vector<std::int16_t>& samples, unsigned rate) {
    std::vector<double> lengths;
    const std::size_t gap = rate / 100;
    std::size_t first = 0, last = 0;
    bool in_sound = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 64) continue;
        if (in_sound && i - last > gap) {
            lengths.push_back(double(last + 1 - first) / rate);
            in_sound = false;
        }
        if (!in_sound) first = i;
        in_sound = true;
        last = i;
    }
    if (in_sound) lengths.push_back(double(last + 1 - first) / rate);
    return lengths;
}

TEST(FirefoxTest, TheCardWarnsKeysPaintWithTheirToneAndTheStopStops) {
    for (const char* program : {"firefox-esr", "Xvfb", "openbox", "xdotool", "xwd", "pulseaudio", "parec"}) {
        if (program_found(program)) continue;
        if (in_ci()) FAIL() << program << " is not installed (tools/test.sh installs it)";
        GTEST_SKIP() << program << " is not installed";
    }
    if (!fs::exists(fs::path(GLYPHPAD_WEB_SITE) / "index.html")) {
        if (in_ci()) FAIL() << "the site was not built (tools/build-web.sh needs emscripten)";
        GTEST_SKIP() << "the site was not built: emscripten is not installed";
    }
    window::XServer server(1024, 768);
    ASSERT_TRUE(server.ready()) << server.why_not();
    const std::string markers = server.runtime_dir() + "/markers";
    fs::create_directory(markers);
    window::WindowManager manager(server, {"openbox", "--config-file", GLYPHPAD_OPENBOX_RC},
                                  {"GLYPHPAD_MARKERS=" + markers});
    ASSERT_TRUE(manager.wait_until_ready()) << manager.why_not();
    StaticServer site(GLYPHPAD_WEB_SITE);
    ASSERT_TRUE(site.port());
    bench::PulseNullSink sink;
    ASSERT_TRUE(sink.running()) << sink.failure();

    Firefox firefox(server, site.url("index.html"), sink.client_environment());
    ASSERT_TRUE(firefox.wait_until_ready()) << firefox.log();
    // No keyboard lock here: the card says what the child can reach.
    EXPECT_TRUE(firefox.eventually("!!window.glyphpadPage && glyphpadPage.phase === 'card' && "
                                   "!document.getElementById('no-lock').hidden && "
                                   "document.getElementById('no-lock').innerText.includes('cannot hold the keyboard')"));

    ASSERT_TRUE(server.key("a"));
    ASSERT_TRUE(firefox.eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement"))
        << firefox.evaluate("JSON.stringify(glyphpadPage)").value_or("no page");
    ASSERT_TRUE(firefox_shows(server, legend_screen()));

    ASSERT_TRUE(sink.start_recording()) << sink.failure();
    Cells expected = legend_screen();
    int slot = 0;
    for (const char* key : {"g", "shift+a", "z"}) {
        const int glyph = std::string_view(key) == "shift+a" ? 'A' : key[0];
        paint_slot(expected, slot++, static_cast<std::uint8_t>(glyph));
        ASSERT_TRUE(server.key(key));
        EXPECT_TRUE(firefox_shows(server, expected)) << key;
        std::this_thread::sleep_for(300ms);  // one tone apart from the next
    }
    // Each key's tone: one clock tick, 56.6 ms.
    const auto samples = sink.stop_recording();
    const auto lengths = sound_lengths(samples, bench::PulseNullSink::rate);
    std::string heard;
    for (double length : lengths) heard += std::to_string(length) + " s\n";
    ASSERT_EQ(lengths.size(), 3u) << heard;
    for (double length : lengths) EXPECT_NEAR(length, 33 * 2048 / 1193180.0, 0.004) << heard;

    ASSERT_TRUE(server.key("ctrl+Pause"));
    ASSERT_TRUE(firefox_shows_text(server, "*Break*"));
    ASSERT_TRUE(firefox_shows_text(server, prompt));
    // One key brings the card back; keys pressed at once with the stop may
    // be passed over, so it is pressed until the card shows.
    bool card = false;
    for (int tries = 0; tries < 10 && !card; ++tries) {
        ASSERT_TRUE(server.key("q"));
        card = firefox.eventually("glyphpadPage.phase === 'card'", 1s);
    }
    EXPECT_TRUE(card && firefox.eventually("!document.fullscreenElement && !document.getElementById('card').hidden"))
        << firefox.evaluate("JSON.stringify(glyphpadPage)").value_or("no page");

    // Here Escape tapped leaves fullscreen; the toy goes on, and the next
    // key brings fullscreen back.
    ASSERT_TRUE(server.key("a"));
    ASSERT_TRUE(firefox.eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement"));
    ASSERT_TRUE(server.key("Escape"));
    EXPECT_TRUE(firefox.eventually("!document.fullscreenElement && glyphpadPage.phase === 'running'"));
    ASSERT_TRUE(server.key("x"));
    EXPECT_TRUE(firefox.eventually("!!document.fullscreenElement && glyphpadPage.phase === 'running'"));
}

}  // namespace
}  // namespace glyphpad::testing::web
