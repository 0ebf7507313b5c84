// The browser toy's stop keys where the browser's own key events mislead:
// a key-up that never comes, and a held key that goes on repeating into the
// stop report. Debian's Chromium and Firefox ESR on a private Xvfb under
// openbox, real keys through XTEST (xdotool); in Chromium the keys a Mac's
// browser loses are sent through the DevTools protocol, and the page's state
// is read through it too. Without a browser, Xvfb, openbox or the built site
// they skip, saying why; in CI they fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/web/browser.hpp"
#include "tests/window/screen_picture.hpp"
#include "tests/window/window_manager.hpp"
#include "tests/window/x_session.hpp"

namespace glyphpad::testing::web {
namespace {

using namespace std::chrono_literals;
using window::Cells;

constexpr std::string_view prompt = "Hit any key to return to system";

// Xvfb and openbox, and the site on a local server.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto missing = missing_for_site_test({"Xvfb", "openbox", "xdotool", "xwd"})) {
            if (in_ci()) FAIL() << missing->in_ci;
            GTEST_SKIP() << missing->here;
        }
        server = std::make_unique<window::XServer>(1024, 768);
        ASSERT_TRUE(server->ready()) << server->why_not();
        manager = std::make_unique<window::WindowManager>(
            *server, std::vector<std::string>{"openbox", "--config-file", GLYPHPAD_OPENBOX_RC});
        ASSERT_TRUE(manager->wait_until_ready()) << manager->why_not();
        site = std::make_unique<StaticServer>(GLYPHPAD_WEB_SITE);
        ASSERT_TRUE(site->port()) << "python3's http.server did not start";
    }

    void TearDown() override {
        site.reset();
        if (manager) manager->stop();
    }

    void need(const char* program) {
        if (program_found(program)) return;
        if (in_ci()) FAIL() << program << " is not installed (tools/test.sh installs it)";
        GTEST_SKIP() << program << " is not installed";
    }

    // The screen after Ctrl+\ held from the legend: its press's glyph 28,
    // then the break's report and the prompt.
    static Cells stop_report() {
        Cells expected = window::legend_screen();
        window::paint_slot(expected, 0, 28);
        window::ConsoleText(expected, 8, 1).text("*Break*").line_end().text(prompt);
        return expected;
    }

    std::unique_ptr<window::XServer> server;
    std::unique_ptr<window::WindowManager> manager;
    std::unique_ptr<StaticServer> site;
};

// Chromium, its page read through the DevTools protocol.
class BrowserStopKeys : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        need("chromium");
        if (IsSkipped() || HasFatalFailure()) return;
        browser = std::make_unique<Browser>(*server, site->url("index.html"));
        ASSERT_TRUE(browser->wait_until_ready()) << browser->why_not();
    }

    void TearDown() override {
        browser.reset();
        Desktop::TearDown();
    }

    // From the card, a key: the toy runs, fullscreen, showing its legend.
    void start_toy() {
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'"));
        ASSERT_TRUE(server->key("a"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement && "
                                        "glyphpadPage.keysLocked"));
        ASSERT_TRUE(screen_shows(*server, window::legend_screen()));
    }

    std::string page_state() { return browser->evaluate("JSON.stringify(glyphpadPage)").value_or("no page"); }

    std::unique_ptr<Browser> browser;
};

// Keys down whose key-up the browser never sends. A Mac's Chrome sends none
// for a key let go while Cmd is held, and a key-up goes missing whenever
// the browser's own events lose one; the DevTools protocol sends such keys
// as the browser sends them to the page. Ctrl+\ held, with nothing else on
// the keyboard, then still stops.
struct LostKeyUp {
    const char* name;
    const char* events;  // Input.dispatchKeyEvent's parameters, in order
    int keydowns;        // how many of them the page sees as keydowns
};

const LostKeyUp lost_key_ups[] = {
    {"a letter let go while Meta was held",
     R"([{"type": "rawKeyDown", "key": "Meta", "code": "MetaLeft", "windowsVirtualKeyCode": 91, "modifiers": 4},
         {"type": "rawKeyDown", "key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65, "modifiers": 4},
         {"type": "keyUp", "key": "Meta", "code": "MetaLeft", "windowsVirtualKeyCode": 91, "modifiers": 0}])",
     2},
    {"Shift whose key-up was lost",
     R"([{"type": "rawKeyDown", "key": "Shift", "code": "ShiftLeft", "windowsVirtualKeyCode": 16, "modifiers": 8}])",
     1},
};

TEST_F(BrowserStopKeys, AKeyUpThatNeverComesLeavesTheHeldStop) {
    for (const LostKeyUp& lost : lost_key_ups) {
        SCOPED_TRACE(lost.name);
        start_toy();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(browser->send_keys(lost.events));
        ASSERT_TRUE(browser->eventually("glyphpadPage.keydowns === " + std::to_string(lost.keydowns))) << page_state();
        ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.5 keyup backslash keyup ctrl"), 0);
        EXPECT_TRUE(screen_shows(*server, stop_report())) << "Ctrl+\\ held did not stop the toy";
        ASSERT_TRUE(server->key("q"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'")) << page_state();
    }
}

// Ctrl let go first after the hold, while \ goes on repeating: the report
// stays up through the repeats and after \ is let go, until a new key.
TEST_F(BrowserStopKeys, TheHoldReleasedCtrlFirst) {
    for (int hold = 1; hold <= 3; ++hold) {
        SCOPED_TRACE("hold " + std::to_string(hold));
        start_toy();
        ASSERT_FALSE(HasFatalFailure());
        const std::string ends = browser->evaluate("glyphpadPage.ends").value_or("?");
        ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.5 keyup ctrl"), 0);
        // \ alone, repeating: twenty of its repeats reach the page.
        const std::string seen = browser->evaluate("glyphpadPage.keydowns").value_or("0");
        EXPECT_TRUE(browser->eventually("glyphpadPage.keydowns >= " + std::to_string(std::atoi(seen.c_str()) + 20)))
            << page_state();
        ASSERT_EQ(server->run("xdotool keyup backslash"), 0);
        EXPECT_EQ(browser->evaluate("glyphpadPage.phase + ' ' + glyphpadPage.ends"), "\"running " + ends + "\"")
            << "a repeat of \\ ended the report";
        EXPECT_TRUE(screen_shows(*server, stop_report()));
        // A new key ends it.
        ASSERT_TRUE(server->key("q"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'")) << page_state();
    }
}

// Debian's Firefox ESR, with a profile of its own that shows no first-run
// pages and no notice over fullscreen. It has no DevTools protocol to read
// the page through: the screen tells.
class FirefoxStopKeys : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        need("firefox-esr");
        if (IsSkipped() || HasFatalFailure()) return;
        profile = server->runtime_dir() + "/firefox";
        std::filesystem::create_directory(profile);
        std::ofstream prefs(profile + "/user.js");
        for (const char* pref :
             {"\"browser.shell.checkDefaultBrowser\", false", "\"browser.aboutwelcome.enabled\", false",
              "\"browser.startup.homepage_override.mstone\", \"ignore\"",
              "\"datareporting.policy.dataSubmissionEnabled\", false",
              "\"toolkit.telemetry.reportingpolicy.firstRun\", false", "\"app.update.disabledForTesting\", true",
              "\"full-screen-api.warning.timeout\", 0", "\"full-screen-api.transition-duration.enter\", \"0 0\"",
              "\"full-screen-api.transition-duration.leave\", \"0 0\""})
            prefs << "user_pref(" << pref << ");\n";
        prefs.close();
        firefox.emplace(std::vector<std::string>{"firefox-esr", "--no-remote", "--profile", profile,
                                                 site->url("index.html")},
                        std::vector<std::string>{"DISPLAY=" + server->display(), "HOME=" + profile,
                                                 "XDG_RUNTIME_DIR=" + server->runtime_dir()},
                        profile + ".log");
        // Its window is named after the page once the page has loaded.
        ASSERT_EQ(server->run("timeout 60 xdotool search --sync --onlyvisible --name '^GlyphPad' >/dev/null"), 0)
            << "Firefox showed no page";
    }

    void TearDown() override {
        firefox.reset();
        Desktop::TearDown();
    }

    // From the card, a key: the toy's legend. The first keys may come
    // before the page has the keyboard focus.
    ::testing::AssertionResult start_toy() {
        for (int tries = 0; tries < 5; ++tries) {
            if (!server->key("a")) return ::testing::AssertionFailure() << "xdotool failed";
            if (screen_shows(*server, window::legend_screen(), 3s)) return ::testing::AssertionSuccess();
        }
        return screen_shows(*server, window::legend_screen());
    }

    std::string profile;
    std::optional<Process> firefox;
};

TEST_F(FirefoxStopKeys, TheHoldReleasedCtrlFirst) {
    for (int hold = 1; hold <= 3; ++hold) {
        SCOPED_TRACE("hold " + std::to_string(hold));
        ASSERT_TRUE(start_toy());
        ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.5 keyup ctrl sleep 1.5 keyup backslash"), 0);
        EXPECT_TRUE(screen_shows(*server, stop_report())) << "a repeat of \\ ended the report";
        // A new key ends it: the card again.
        ASSERT_TRUE(server->key("q"));
        for (int tries = 0; tries < 100 && screen_shows(*server, stop_report(), 0ms); ++tries)
            std::this_thread::sleep_for(100ms);
    }
}

}  // namespace
}  // namespace glyphpad::testing::web
