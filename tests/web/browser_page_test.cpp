// The page around the browser toy where a parent and a child meet its
// edges, in Debian's Chromium on a private Xvfb under openbox, with keys and
// the mouse through XTEST (xdotool) and the page's state through the
// DevTools protocol: the offer to install the app and the app's window, the
// pointer at the top edge, a program that cannot load, and the service
// worker across a redeploy and queries.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/browser.hpp"
#include "tests/web/openbox_desktop.hpp"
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
using window::screen_shows;

constexpr int width = 1024;
constexpr int height = 768;

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The version tools/build-web.sh stamped into the built page.
std::string site_version() {
    const std::string page = file_text(fs::path(GLYPHPAD_WEB_SITE) / "index.html");
    const std::string mark = "name=\"glyphpad-version\" content=\"";
    const auto at = page.find(mark);
    if (at == std::string::npos) return {};
    return page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
}

// The built site copied into `to`, as deploy `name` made `age` ago: its
// version becomes `name` plus the built one, and the page, its script and
// the module each say which deploy they came from.
void deploy(const fs::path& to, const std::string& name, std::chrono::hours age = 0h) {
    fs::create_directories(to);
    const std::string version = site_version();
    for (const auto& entry : fs::directory_iterator(GLYPHPAD_WEB_SITE)) {
        const std::string file = entry.path().filename().string();
        std::string text = file_text(entry.path());
        if (file == "index.html" || file == "glyphpad_page.js" || file == "service_worker.js")
            text = replaced(text, version, name + version);
        if (file == "index.html")
            text = replaced(text, "</head>", "<script>window.deployOfPage = '" + name + "';</script>\n</head>");
        if (file == "glyphpad_page.js") text += "\nwindow.deployOfPageScript = '" + name + "';\n";
        if (file == "glyphpad.js") text += "\nvar deployOfModule = '" + name + "';\n";
        // Written in place, as a copy onto a web server's directory is.
        write_file(to / file, text);
        // Servers compare the file's time with the browser's copy to the second.
        fs::last_write_time(to / file, fs::file_time_type::clock::now() - age);
    }
}

class PageTest : public ::testing::Test, protected OpenboxDesktop {
protected:
    void SetUp() override {
        if (const auto missing =
                missing_for_site_test({"chromium", "Xvfb", "openbox", "xdotool", "xwd", "dbus-run-session"})) {
            if (in_ci()) FAIL() << missing->in_ci;
            GTEST_SKIP() << missing->here;
        }
        ASSERT_TRUE(start_desktop(width, height));
        sites = server->runtime_dir() + "/sites";
        fs::create_directory(sites);
    }

    void TearDown() override {
        browser.reset();
        site.reset();
        if (manager) manager->stop();
    }

    void serve(const std::string& directory = GLYPHPAD_WEB_SITE, const std::string& cache_control = "") {
        site = std::make_unique<StaticServer>(directory, cache_control);
        ASSERT_TRUE(site->port()) << "the web server did not start";
    }

    void open(const std::string& url, const std::vector<std::string>& flags = {}) {
        browser = std::make_unique<Browser>(*server, url, std::vector<std::string>{}, flags);
        ASSERT_TRUE(browser->wait_until_ready()) << browser->why_not();
    }

    std::string page_state() { return browser->evaluate("JSON.stringify(glyphpadPage)").value_or("no page"); }

    // The first key on the card: the program runs, with fullscreen, the
    // keyboard lock and the pointer lock.
    void start_toy() {
        ASSERT_TRUE(browser->eventually("!!window.glyphpadPage && glyphpadPage.phase === 'card'"));
        ASSERT_TRUE(server->key("a"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement && "
                                        "glyphpadPage.keysLocked"))
            << page_state();
        ASSERT_TRUE(screen_shows(*server, legend_screen()));
    }

    // Whether, for `how_long`, the browser keeps its one page, answering.
    ::testing::AssertionResult keeps_one_page(std::chrono::milliseconds how_long) {
        const auto until = std::chrono::steady_clock::now() + how_long;
        do {
            const auto pages = browser->pages();
            if (pages != 1) return ::testing::AssertionFailure() << "pages: " << pages.value_or(-1);
            // A dialog (the question before leaving) keeps the page from answering.
            if (browser->evaluate("document.hasFocus() || true") != "true")
                return ::testing::AssertionFailure() << "the page does not answer";
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < until);
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<StaticServer> site;
    std::unique_ptr<Browser> browser;
    fs::path sites;
};

constexpr const char* install_offer_shown =
    "glyphpadPage.installOffered && !document.getElementById('install-offer').hidden && "
    "document.getElementById('install').innerText === 'Install GlyphPad' && "
    "document.getElementById('install-offer').innerText.includes('Escape')";

// In a plain tab the card offers the app, since there Escape held lets the
// next key be a browser shortcut; in the app's window (--app=URL, as an
// installed app opens) it does not, and there, as under --kiosk, Escape held
// leaves fullscreen but the very next key cannot be a browser shortcut.
TEST_F(PageTest, TheCardOffersTheAppAndInTheAppWindowEscapeHeldLeadsToNoShortcut) {
    serve();
    ASSERT_FALSE(HasFatalFailure());
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(browser->eventually(install_offer_shown, 20s)) << page_state();
    // Why: in a tab, Escape held leaves fullscreen and with it the keyboard
    // lock, and the very next key can be a browser shortcut.
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(server->run("xdotool keydown Escape sleep 2.5 keyup Escape"), 0);
    ASSERT_TRUE(browser->eventually("!document.fullscreenElement"));
    ASSERT_TRUE(server->key("ctrl+t"));
    const auto pages_now = [this] { return browser->pages().value_or(0); };
    for (int tries = 0; tries < 50 && pages_now() < 2; ++tries) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pages_now(), 2) << "Ctrl+T right after Escape held opened no tab";
    browser.reset();

    struct WindowMode {
        const char* name;
        std::string flag;
    };
    const WindowMode modes[] = {{"app", "--app=" + site->url("index.html")}, {"kiosk", "--kiosk"}};
    for (const WindowMode& mode : modes) {
        SCOPED_TRACE(mode.name);
        if (mode.flag == "--kiosk") open(site->url("index.html"), {mode.flag});
        else open("", {mode.flag});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(browser->eventually("!!window.glyphpadPage && glyphpadPage.phase === 'card'"));
        if (mode.flag != "--kiosk") {
            EXPECT_TRUE(browser->eventually("matchMedia('(display-mode: standalone)').matches"));
            EXPECT_EQ(browser->evaluate("document.getElementById('install-offer').hidden"), "true");
        }
        start_toy();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(browser->eventually("glyphpadPage.pointerLocked")) << page_state();
        for (const char* shortcut : {"ctrl+t", "ctrl+n", "ctrl+w"}) {
            SCOPED_TRACE(shortcut);
            ASSERT_EQ(server->run("xdotool keydown Escape sleep 2.5 keyup Escape"), 0);
            ASSERT_TRUE(browser->eventually("!document.fullscreenElement"))
                << "Escape held did not leave fullscreen";
            ASSERT_TRUE(server->key(shortcut));
            EXPECT_TRUE(keeps_one_page(1500ms));
            // The shortcut reached the toy and brought fullscreen back.
            EXPECT_TRUE(browser->eventually("!!document.fullscreenElement && glyphpadPage.phase === 'running'"))
                << page_state();
        }
        browser.reset();
    }
}

// The pointer at the top edge, where Chromium's exit button slides in, and
// clicks on it: the pointer is the page's, and nothing leaves fullscreen.
TEST_F(PageTest, ThePointerAtTheTopEdgeAndClicksThereLeaveTheToyAsItIs) {
    serve();
    ASSERT_FALSE(HasFatalFailure());
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(browser->eventually("glyphpadPage.pointerLocked && document.pointerLockElement !== null"))
        << page_state();
    // The exit button slides in while the pointer rests at the top, 45 to
    // 90 pixels down.
    ASSERT_EQ(server->run("xdotool mousemove 512 0 sleep 1 mousemove 512 2 sleep 1"
                          " mousemove 512 45 click 1 sleep 0.4 mousemove 512 65 click 1 sleep 0.4"
                          " mousemove 512 90 click 1"),
              0);
    EXPECT_TRUE(browser->eventually("!!document.fullscreenElement && document.hasFocus() && "
                                    "glyphpadPage.pointerLocked && glyphpadPage.phase === 'running'"))
        << page_state();
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'p');
    ASSERT_TRUE(server->key("p"));
    EXPECT_TRUE(screen_shows(*server, expected));
}

struct Damage {
    const char* name;
    const char* file;
    bool removed;          // or else its content replaced by garbage
    const char* reason;    // what the card names
};

// A site whose program cannot load: the card says why and what to try, and
// the first key takes nothing: no fullscreen, no lock, no question before
// the tab is left.
TEST_F(PageTest, AProgramThatCannotLoadTakesNothingAndTheCardSaysWhy) {
    const Damage damages[] = {
        {"a corrupt .wasm", "glyphpad.wasm", false, "glyphpad.wasm"},
        {"a missing .js", "glyphpad.js", true, "glyphpad.js"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const fs::path damaged = sites / damage.file;
        deploy(damaged, "damaged");
        if (damage.removed) fs::remove(damaged / damage.file);
        else write_file(damaged / damage.file, "this is no WebAssembly module\n");
        serve(damaged.string());
        ASSERT_FALSE(HasFatalFailure());
        open(site->url("index.html"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(browser->eventually("!!window.glyphpadPage"));
        ASSERT_TRUE(server->key("a"));
        const std::string shows_failure = std::string(
            "glyphpadPage.phase === 'failed' && !document.getElementById('card').hidden && "
            "document.getElementById('card').innerText.includes('Reload') && "
            "document.getElementById('card').innerText.includes('") + damage.reason + "')";
        EXPECT_TRUE(browser->eventually(shows_failure)) << page_state();
        EXPECT_EQ(browser->evaluate("!document.fullscreenElement && !glyphpadPage.keysLocked && "
                                    "!document.pointerLockElement && "
                                    "(getEventListeners(window).beforeunload || []).length === 0"),
                  "true")
            << page_state();
        // A second key changes nothing.
        ASSERT_TRUE(server->key("b"));
        EXPECT_TRUE(browser->eventually(shows_failure));
        EXPECT_EQ(browser->evaluate("!document.fullscreenElement"), "true");
        browser.reset();
        site.reset();
    }
}

// A program that crashes while it runs (here its pictures cannot be made
// from some point on): the screen, the keys and the pointer go back, the question before
// leaving goes, and the card says why.
TEST_F(PageTest, AProgramThatCrashesInTheRunGivesEverythingBack) {
    serve();
    ASSERT_FALSE(HasFatalFailure());
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(browser->reload_with("const Picture = ImageData;"
                                     "window.ImageData = function(...size) {"
                                     "  if (window.noMorePictures) throw new Error('no more pictures');"
                                     "  return new Picture(...size); };"));
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(browser->eventually("glyphpadPage.pointerLocked"));
    ASSERT_EQ(browser->evaluate("getEventListeners(window).beforeunload.length"), "1");
    ASSERT_EQ(browser->evaluate("window.noMorePictures = true"), "true");
    ASSERT_TRUE(server->key("k"));
    EXPECT_TRUE(browser->eventually("glyphpadPage.phase === 'failed' && !document.getElementById('card').hidden && "
                                    "document.getElementById('card').innerText.includes('no more pictures') && "
                                    "document.getElementById('card').innerText.includes('Reload')"))
        << page_state();
    EXPECT_TRUE(browser->eventually("!document.fullscreenElement && !document.pointerLockElement && "
                                    "!glyphpadPage.keysLocked && "
                                    "(getEventListeners(window).beforeunload || []).length === 0"))
        << page_state();
}

// The deploy each part of the loaded page came from, once it has loaded.
constexpr const char* deploys =
    "document.readyState !== 'complete' ? 'loading' : "
    "[window.deployOfPage, window.deployOfPageScript, window.deployOfModule].join(' ')";

// A new deploy onto a server whose answers browsers may keep for ten
// minutes, as many static hosts send: every load runs one deploy's files,
// never a mix, and the new deploy arrives.
TEST_F(PageTest, ARedeployUnderAnHttpCacheNeverMixesTwoVersions) {
    const fs::path live = sites / "live";
    deploy(live, "old", 1h);
    serve(live.string(), "max-age=600");
    ASSERT_FALSE(HasFatalFailure());
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(browser->eventually("navigator.serviceWorker.ready.then(() => true)", 20s));
    ASSERT_EQ(browser->evaluate(deploys), "\"old old old\"");
    ASSERT_TRUE(browser->evaluate("location.reload(); true"));
    ASSERT_TRUE(browser->eventually("document.readyState === 'complete' && !!navigator.serviceWorker.controller"));
    ASSERT_EQ(browser->evaluate(deploys), "\"old old old\"");

    deploy(live, "new");
    std::vector<std::string> seen;
    bool arrived = false;
    for (int reloads = 0; reloads < 3 && !arrived; ++reloads) {
        ASSERT_TRUE(browser->evaluate("location.reload(); true"));
        // Each load as it comes, until the new deploy shows (the page may
        // reload itself once to get there).
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (!arrived && std::chrono::steady_clock::now() < until) {
            const auto shown = browser->evaluate(deploys);
            if (shown && *shown != "\"loading\"" && (seen.empty() || seen.back() != *shown)) seen.push_back(*shown);
            arrived = shown == "\"new new new\"";
            std::this_thread::sleep_for(50ms);
        }
    }
    std::string loads;
    for (const std::string& load : seen) loads += load + "\n";
    EXPECT_TRUE(arrived) << loads;
    for (const std::string& load : seen)
        EXPECT_TRUE(load == "\"old old old\"" || load == "\"new new new\"") << "a mixed load:\n" << loads;
    // The old version's cache is gone.
    EXPECT_TRUE(browser->eventually("caches.keys().then((names) => names.join(' ') === 'glyphpad-new" +
                                    site_version() + "')"))
        << browser->evaluate("caches.keys().then((names) => names.join(' '))").value_or("?");
}

// Thirty requests with queries, for the site's files and others: the cache
// holds the site's files, once each, and nothing else.
TEST_F(PageTest, UrlsWithQueriesLeaveOnlyTheSiteInTheCache) {
    serve();
    ASSERT_FALSE(HasFatalFailure());
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(browser->eventually("navigator.serviceWorker.ready.then(() => true)", 20s));
    ASSERT_TRUE(browser->evaluate("location.reload(); true"));
    ASSERT_TRUE(browser->eventually("document.readyState === 'complete' && !!navigator.serviceWorker.controller"));
    const std::string cache_contents =
        "caches.keys().then((names) => Promise.all(names.map((name) => caches.open(name)"
        ".then((cache) => cache.keys()).then((keys) => name + ': ' + keys.map((k) => k.url.replace(location.origin, ''))"
        ".sort().join(' '))))).then((all) => all.join('\\n'))";
    // The worker itself is fetched past the HTTP cache.
    EXPECT_EQ(browser->evaluate("navigator.serviceWorker.getRegistration().then((r) => r.updateViaCache)"),
              "\"none\"");
    const auto before = browser->evaluate(cache_contents);
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, "\"glyphpad-" + site_version() +
                           ": / /glyphpad.js /glyphpad.svg /glyphpad.wasm /glyphpad_page.js /index.html "
                           "/manifest.webmanifest\"");
    // Through the worker: the site's files with queries answer, others too.
    ASSERT_EQ(browser->evaluate(
                  "(async () => { const paths = ['index.html', 'glyphpad_page.js', 'glyphpad.svg', 'nothing-here.txt',"
                  " 'glyphpad.html', './']; let answered = 0;"
                  " for (let i = 0; i < 30; ++i) {"
                  "   const answer = await fetch(paths[i % paths.length] + '?utm=' + i);"
                  "   if (answer.status === 200 || answer.status === 404) answered += 1; }"
                  " return answered; })()"),
              "30");
    // And a navigation with a query.
    ASSERT_TRUE(browser->evaluate("location.href = 'index.html?utm_source=test'; true"));
    ASSERT_TRUE(browser->eventually("document.readyState === 'complete' && location.search !== '' && "
                                    "!!window.glyphpadPage"));
    EXPECT_EQ(browser->evaluate(cache_contents), before);
}

}  // namespace
}  // namespace glyphpad::testing::web
