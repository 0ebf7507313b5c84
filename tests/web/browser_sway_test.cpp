// The browser toy in Chromium on Wayland (--ozone-platform=wayland) under a
// private headless sway: the keyboard lock holds sway's bindings. Keys come
// from the Wayland tests' virtual keyboard, screenshots from grim.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/wayland/sway_session.hpp"
#include "tests/web/browser.hpp"
#include "tests/window/screen_picture.hpp"

namespace glyphpad::testing::web {
namespace {

using namespace std::chrono_literals;
using wayland::Binding;
using wayland::Client;
using wayland::SwaySession;

// sway's own default bindings and other desktops', each leaving a marker.
const std::vector<Binding> bindings = {
    {"terminal", "Mod4+Return", "super+Return"},
    {"launcher", "Mod4+d", "super+d"},
    {"kill", "Mod4+Shift+q", "super+shift+q"},
    {"workspace", "Mod4+2", "super+2"},
    {"fullscreen", "Mod4+f", "super+f"},
    {"alt_tab", "Mod1+Tab", "alt+Tab"},
    {"alt_f4", "Mod1+F4", "alt+F4"},
    {"ctrl_alt_t", "Ctrl+Mod1+t", "ctrl+alt+t"},
};

bool poll(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    return poll_until(condition, timeout, 50ms);
}

TEST(BrowserUnderSway, TheKeyboardLockHoldsSwaysBindings) {
    if (const auto missing = missing_for_site_test({"chromium", "sway", "grim"})) {
        if (in_ci()) FAIL() << missing->in_ci;
        GTEST_SKIP() << missing->here;
    }
    SwaySession session(bindings);
    if (!session.ready()) {
        if (in_ci()) FAIL() << "no sway session: " << session.why_not();
        GTEST_SKIP() << "no sway session: " << session.why_not();
    }
    StaticServer site(GLYPHPAD_WEB_SITE);
    ASSERT_TRUE(site.port());

    // Without the toy each binding fires.
    for (const Binding& binding : bindings) {
        ASSERT_TRUE(session.type(binding.chord)) << binding.chord;
        EXPECT_TRUE(poll([&] { return session.fired(binding.name); })) << binding.keys << " does not fire";
    }
    session.swaymsg({"workspace", "1"});
    ASSERT_TRUE(session.settle());
    session.clear_markers();

    // Chromium as the session's account, the page as its first URL.
    const std::string profile = session.path("chromium-profile");
    std::vector<std::string> environment = session.desktop_environment();
    environment.push_back("HOME=" + profile);
    Client chromium(session.account(),
                    {"chromium", "--ozone-platform=wayland", "--no-first-run", "--no-default-browser-check",
                     "--password-store=basic", "--disable-sync", "--disable-component-update",
                     "--disable-background-networking", "--remote-debugging-port=0", "--user-data-dir=" + profile,
                     site.url("index.html")},
                    environment, session.path("chromium.log"), session.path("chromium.log"));
    int port = 0;
    ASSERT_TRUE(poll(
        [&] {
            port = std::atoi(file_text(profile + "/DevToolsActivePort").c_str());
            return port > 0 && evaluate_on(port, "!!window.glyphpadPage && glyphpadPage.phase === 'card'") == "true";
        },
        30s))
        << file_text(session.path("chromium.log"));
    const auto page = [&](const std::string& expression) {
        return poll([&] { return evaluate_on(port, expression) == "true"; });
    };

    // The page is on its card before sway has given its window the keyboard:
    // a key typed sooner goes nowhere.
    ASSERT_TRUE(page("document.hasFocus()"));
    ASSERT_TRUE(session.type("a"));
    ASSERT_TRUE(page("!!document.fullscreenElement && glyphpadPage.keysLocked"))
        << evaluate_on(port, "JSON.stringify(glyphpadPage)").value_or("?");
    EXPECT_TRUE(window::screen_shows(session.output("HEADLESS-1"), window::legend_screen()));

    // With the toy none fires; each reaches the page.
    for (const Binding& binding : bindings) {
        const std::string before = evaluate_on(port, "glyphpadPage.keydowns").value_or("?");
        ASSERT_TRUE(session.type(binding.chord)) << binding.chord;
        ASSERT_TRUE(session.settle());
        EXPECT_FALSE(session.fired(binding.name)) << binding.keys << " fired with the toy";
        EXPECT_NE(evaluate_on(port, "glyphpadPage.keydowns").value_or("?"), before) << binding.keys;
    }
    EXPECT_TRUE(page("glyphpadPage.phase === 'running' && !!document.fullscreenElement"));
}

}  // namespace
}  // namespace glyphpad::testing::web
