// The browser toy's stop keys where the browser's own key events mislead:
// a key-up that never comes, and a held key that goes on repeating into the
// stop report. Debian's Chromium on a private Xvfb under openbox, real keys
// through XTEST (xdotool), the keys a Mac's browser loses sent through the
// DevTools protocol, the page's state read through it too. Without Chromium,
// Xvfb, openbox or the built site they skip, saying why; in CI they fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

class BrowserStopKeys : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"chromium", "Xvfb", "openbox", "xdotool", "xwd"}) {
            if (program_found(program)) continue;
            if (in_ci()) FAIL() << program << " is not installed (tools/test.sh installs it)";
            GTEST_SKIP() << program << " is not installed";
        }
        if (!std::filesystem::exists(std::string(GLYPHPAD_WEB_SITE) + "/index.html")) {
            if (in_ci()) FAIL() << "the site was not built (tools/build-web.sh needs emscripten)";
            GTEST_SKIP() << "the site was not built: emscripten is not installed";
        }
        server = std::make_unique<window::XServer>(1024, 768);
        ASSERT_TRUE(server->ready()) << server->why_not();
        manager = std::make_unique<window::WindowManager>(
            *server, std::vector<std::string>{"openbox", "--config-file", GLYPHPAD_OPENBOX_RC});
        ASSERT_TRUE(manager->wait_until_ready()) << manager->why_not();
        site = std::make_unique<StaticServer>(GLYPHPAD_WEB_SITE);
        ASSERT_TRUE(site->port()) << "python3's http.server did not start";
        browser = std::make_unique<Browser>(*server, site->url("index.html"));
        ASSERT_TRUE(browser->wait_until_ready()) << browser->why_not();
    }

    void TearDown() override {
        browser.reset();
        site.reset();
        if (manager) manager->stop();
    }

    // From the card, a key: the toy runs, fullscreen, showing its legend.
    void start_toy() {
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'"));
        ASSERT_TRUE(server->key("a"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement && "
                                        "glyphpadPage.keysLocked"));
        ASSERT_TRUE(screen_shows(*server, window::legend_screen()));
    }

    // The screen after Ctrl+\ held from the legend: its press's glyph 28,
    // then the break's report and the prompt.
    static Cells stop_report() {
        Cells expected = window::legend_screen();
        window::paint_slot(expected, 0, 28);
        window::ConsoleText(expected, 8, 1).text("*Break*").line_end().text(prompt);
        return expected;
    }

    std::string page_state() { return browser->evaluate("JSON.stringify(glyphpadPage)").value_or("no page"); }

    std::unique_ptr<window::XServer> server;
    std::unique_ptr<window::WindowManager> manager;
    std::unique_ptr<StaticServer> site;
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

}  // namespace
}  // namespace glyphpad::testing::web
