// The browser toy in Debian's Firefox ESR on a private Xvfb under openbox,
// with keys through XTEST (xdotool), the page's state through WebDriver BiDi
// (bidi.py) and sound through a private PulseAudio null sink: Firefox has no
// keyboard lock, so the card warns the parent; keys paint, each with its
// tone, and the stop stops. Without Firefox ESR it skips, saying why; in CI
// (CI=true) it fails instead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/pulse_null_sink.hpp"
#include "tests/web/browser.hpp"
#include "tests/web/openbox_desktop.hpp"
#include "tests/web/sound_runs.hpp"
#include "tests/window/screen_picture.hpp"
#include "tests/window/x_session.hpp"

namespace glyphpad::testing::web {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using window::Cells;
using window::legend_screen;
using window::paint_slot;

constexpr std::string_view prompt = "Hit any key to return to system";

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
        return output_of({"/usr/bin/python3", GLYPHPAD_BIDI_CLIENT, address_, "eval", expression});
    }

    bool eventually(const std::string& expression, std::chrono::milliseconds timeout = 15s) {
        return poll_until([&] { return evaluate(expression) == "true"; }, timeout, 100ms);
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

TEST(FirefoxTest, TheCardWarnsKeysPaintWithTheirToneAndTheStopStops) {
    if (const auto missing =
            missing_for_site_test({"firefox-esr", "Xvfb", "openbox", "xdotool", "xwd", "pulseaudio", "parec"})) {
        if (in_ci()) FAIL() << missing->in_ci;
        GTEST_SKIP() << missing->here;
    }
    OpenboxDesktop desktop;
    ASSERT_TRUE(desktop.start_desktop(1024, 768));
    window::XServer& server = *desktop.server;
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
    std::vector<double> lengths;
    for (const Sound& sound : sounds_in(samples, bench::PulseNullSink::rate)) lengths.push_back(sound.length);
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
