// The browser toy in Debian's Chromium on a private Xvfb under openbox:
// keys through XTEST (xdotool), so that the browser's own shortcuts act as
// they do for a person; the page's state through the DevTools protocol;
// screenshots of the X server compared pixel for pixel with the picture
// built from the glyph table. Without Chromium, Xvfb, openbox or the built
// site they skip, saying why; in CI (CI=true) they fail instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pulse_null_sink.hpp"
#include "runtime/core/tone_timing.hpp"
#include "tests/web/browser.hpp"
#include "tests/web/openbox_desktop.hpp"
#include "tests/web/sound_runs.hpp"
#include "tests/window/screen_picture.hpp"
#include "tests/window/window_manager.hpp"
#include "tests/window/x_session.hpp"

namespace glyphpad::testing::web {
namespace {

using namespace std::chrono_literals;
using window::Cells;
using window::legend_screen;
using window::paint_slot;
using window::screen_shows;

constexpr int width = 1024;  // cells of 12 x 24 pixels, 84 rows of black above and below
constexpr int height = 768;
constexpr std::string_view prompt = "Hit any key to return to system";

// What the page and the browser show of themselves: it changes when a
// shortcut acts (a tab opened or closed, the page reloaded or left, the focus
// taken by the address bar, DevTools or a dialog, the zoom, fullscreen).
constexpr const char* page_state =
    "JSON.stringify({marker: window.glyphpadTestMarker === 1, focus: document.hasFocus(),"
    " zoom: window.devicePixelRatio, fullscreen: !!document.fullscreenElement,"
    " size: window.outerWidth + 'x' + window.outerHeight, url: location.href})";

std::string from_base64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '+') digit = 62;
        else if (c == '/') digit = 63;
        else continue;  // padding
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

class BrowserTest : public ::testing::Test, protected OpenboxDesktop {
protected:
    void SetUp() override {
        if (const auto missing =
                missing_for_site_test({"chromium", "Xvfb", "openbox", "xdotool", "xwd", "dbus-run-session"})) {
            if (in_ci()) FAIL() << missing->in_ci;
            GTEST_SKIP() << missing->here;
        }
        ASSERT_TRUE(start_desktop(width, height));
        site = std::make_unique<StaticServer>(GLYPHPAD_WEB_SITE);
        ASSERT_TRUE(site->port()) << "python3's http.server did not start";
    }

    void TearDown() override {
        browser.reset();
        site.reset();
        if (manager) manager->stop();
    }

    void open(const std::string& url, const std::vector<std::string>& env = {}) {
        browser = std::make_unique<Browser>(*server, url, env);
        ASSERT_TRUE(browser->wait_until_ready()) << browser->why_not();
    }

    // The site's page, its start card, and the first key: fullscreen, the
    // keyboard locked, the legend and nothing else.
    void start_toy(const std::string& url = "", const std::vector<std::string>& env = {}) {
        open(url.empty() ? site->url("index.html") : url, env);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'"));
        ASSERT_TRUE(server->key("a"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement && "
                                        "glyphpadPage.keysLocked"))
            << browser->evaluate("JSON.stringify(glyphpadPage)").value_or("?");
        ASSERT_TRUE(screen_shows(*server, legend_screen()));
    }

    // Presses `chord` and waits until the screen shows `expected`.
    ::testing::AssertionResult shows_after(const std::string& chord, const Cells& expected) {
        if (!server->key(chord)) return ::testing::AssertionFailure() << "xdotool key " << chord << " failed";
        auto result = screen_shows(*server, expected);
        if (!result) result << "(after " << chord << ")";
        return result;
    }

    // The markers left so far, removed.
    std::vector<std::string> take_markers() { return window::take_markers(markers); }

    // What a shortcut could change: the tabs, the page's state, openbox's
    // markers, whether the browser runs.
    std::string desktop_state() {
        return browser->tabs().value_or("no tabs") + " " + browser->evaluate(page_state).value_or("no page") +
               (browser->running() ? "" : " ended");
    }

    // The canvas's pixels, read through DevTools.
    std::optional<window::Picture> canvas_picture() {
        const auto text = browser->evaluate(
            "(() => { const c = document.getElementById('screen');"
            " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            " const rgb = new Uint8Array(d.length / 4 * 3);"
            " for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }"
            " let s = ''; for (let i = 0; i < rgb.length; i += 8192)"
            " s += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));"
            " return c.width + ' ' + c.height + ' ' + btoa(s); })()");
        if (!text || text->size() < 2) return std::nullopt;
        // "W H BASE64", quoted as JSON.
        std::istringstream in(text->substr(1, text->size() - 2));
        window::Picture picture;
        std::string encoded;
        in >> picture.width >> picture.height >> encoded;
        const std::string bytes = from_base64(encoded);
        if (bytes.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) return std::nullopt;
        picture.pixels.resize(bytes.size() / 3);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3 * i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3 * i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[3 * i + 2]);
        return picture;
    }

    std::unique_ptr<StaticServer> site;
    std::unique_ptr<Browser> browser;
};

TEST_F(BrowserTest, StartCardThenTheFirstKeyBringsFullscreenTheLockAndTheLegend) {
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    // The card for the parent, no warning: Chromium has the keyboard lock.
    EXPECT_TRUE(browser->eventually(
        "glyphpadPage.phase === 'card' && !document.getElementById('card').hidden && "
        "document.getElementById('card').innerText.includes('Press a key to start') && "
        "document.getElementById('no-lock').hidden && !document.fullscreenElement"));
    // The key that starts the toy paints nothing.
    ASSERT_TRUE(server->key("b"));
    EXPECT_TRUE(browser->eventually("!!document.fullscreenElement && glyphpadPage.keysLocked && "
                                    "getComputedStyle(document.body).cursor === 'none'"));
    EXPECT_TRUE(screen_shows(*server, legend_screen()));
    EXPECT_EQ(browser->evaluate("glyphpadPage.starts"), "1");
}

TEST_F(BrowserTest, WhileTheToyRunsClosingTheTabAsksFirst) {
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    // The question before the tab closes is the page's beforeunload handler.
    EXPECT_EQ(browser->evaluate("getEventListeners(window).beforeunload.length"), "1");
    ASSERT_TRUE(server->key("ctrl+Pause"));
    ASSERT_TRUE(screen_shows(*server, [] {
        Cells expected = legend_screen();
        window::ConsoleText(expected, 10, 1).text("*Break*").line_end().text(prompt);
        return expected;
    }()));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server->key("q"));
    ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'"));
    EXPECT_EQ(browser->evaluate("(getEventListeners(window).beforeunload || []).length"), "0");
}

TEST_F(BrowserTest, WithoutTheKeyboardLockTheCardSaysWhatTheChildCanReach) {
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(browser->eventually("document.getElementById('no-lock').hidden"));
    // The page again in a browser without navigator.keyboard.lock, as
    // Firefox and Safari are.
    ASSERT_TRUE(browser->reload_with("delete Navigator.prototype.keyboard;"));
    ASSERT_EQ(browser->evaluate("!!(navigator.keyboard && navigator.keyboard.lock)"), "false");
    EXPECT_TRUE(browser->eventually("!document.getElementById('no-lock').hidden && "
                                    "document.getElementById('no-lock').innerText.includes('Chrome')"));
}

struct Chord {
    const char* keys;           // xdotool's names
    std::optional<int> glyph;   // nothing: the chord paints nothing
};

constexpr int extended(int code) { return code + 120; }

// Sent in this order, each painted before the next is sent.
const Chord chords[] = {
    {"a", 'a'},
    {"shift+a", 'A'},
    {"ctrl+c", 3},
    {"ctrl+2", extended(3)},
    {"alt+a", extended(30)},
    {"ctrl+alt+t", extended(20)},     // Alt over Ctrl
    {"F1", extended(59)},
    {"shift+F1", extended(84)},
    {"alt+F4", extended(107)},
    {"F11", extended(133)},
    {"Up", extended(72)},
    {"KP_Up", extended(72)},          // the keypad with Num Lock off ...
    {"KP_8", '8'},                    // ... and on (xdotool switches it)
    {"Escape", 27},
    {"ctrl+Return", 10},
    {"BackSpace", 8},
    {"Super_L", std::nullopt},        // a modifier alone
    {"ctrl+alt+Pause", std::nullopt}, // Ctrl+Alt+Break is discarded
    {"shift+F12", std::nullopt},      // glyph codes beyond 255: dropped
    {"ctrl+F11", std::nullopt},
    {"alt+F12", std::nullopt},
    {"ctrl+Up", std::nullopt},
    {"Tab", 9},
    {"ctrl+backslash", 28},           // a short press: its glyph, no stop
    {"Home", std::nullopt},           // the next glyph to the top left
    {"z", 'z'},
};

TEST_F(BrowserTest, KeysPaintAsOnTheOtherHosts) {
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    Cells expected = legend_screen();
    int slot = 0;
    for (const Chord& chord : chords) {
        if (std::string_view(chord.keys) == "Home") {
            slot = 0;
            ASSERT_TRUE(server->key(chord.keys));
            continue;
        }
        if (!chord.glyph) {
            ASSERT_TRUE(server->key(chord.keys)) << chord.keys;
            continue;
        }
        paint_slot(expected, slot, static_cast<std::uint8_t>(*chord.glyph));
        ASSERT_TRUE(shows_after(chord.keys, expected));
        ++slot;
    }
    // Nothing is drawn while nothing changes: not while idle, not for a
    // key that paints nothing.
    const auto frames = browser->evaluate("glyphpadPage.frames");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(server->key("Super_L"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(browser->evaluate("glyphpadPage.frames"), frames);
}

struct Typed {
    const char* layout;  // setxkbmap's
    const char* keys;
    int glyph;
};

TEST_F(BrowserTest, KeysTypeTheLayoutsCharacters) {
    if (!program_found("setxkbmap")) {
        if (in_ci()) FAIL() << "setxkbmap is not installed (tools/test.sh installs it)";
        GTEST_SKIP() << "setxkbmap is not installed";
    }
    const Typed typed[] = {
        {"fr", "eacute", 130},      // é on the 2 key
        {"de", "udiaeresis", 129},  // ü on the [ key
        {"gb", "sterling", 156},    // £ on Shift+3
        {"fr", "ctrl+eacute", extended(3)},  // with Ctrl the place decides: Ctrl+2, NUL
    };
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    Cells expected = legend_screen();
    int slot = 0;
    for (const Typed& t : typed) {
        ASSERT_EQ(server->run(std::string("setxkbmap ") + t.layout), 0) << t.layout;
        paint_slot(expected, slot++, static_cast<std::uint8_t>(t.glyph));
        EXPECT_TRUE(shows_after(t.keys, expected)) << t.layout << " " << t.keys;
    }
    server->run("setxkbmap us");
}

struct Shortcut {
    const char* keys;
    // What the control page needs first: nothing, its own fullscreen, a second tab.
    enum class Needs { nothing, fullscreen, second_tab } needs = Needs::nothing;
};

// The browser's shortcuts that a child reaches and openbox's bindings (each
// leaving a marker in the test configuration instead of acting).
const Shortcut shortcuts[] = {
    {"ctrl+w"}, {"ctrl+shift+w"}, {"ctrl+t"}, {"ctrl+n"}, {"ctrl+Tab", Shortcut::Needs::second_tab},
    {"alt+F4"}, {"F11"}, {"Escape", Shortcut::Needs::fullscreen}, {"ctrl+l"}, {"F5"}, {"ctrl+r"}, {"F12"},
    {"ctrl+shift+i"}, {"ctrl+p"}, {"ctrl+s"}, {"ctrl+o"}, {"ctrl+plus"}, {"ctrl+minus"},
    {"alt+Tab"}, {"alt+Escape"}, {"alt+space"}, {"super+d"}, {"ctrl+alt+Left"}, {"ctrl+alt+Right"},
    {"super+F1"}, {"shift+alt+Left"},
};

// A page with the keyboard focus (about:blank leaves it in the address bar).
constexpr const char* plain_page = "data:text/html,<title>plain</title><p>A page without the toy";

TEST_F(BrowserTest, EveryShortcutActsWithoutTheToyAndIsHeldWithIt) {
    // Without the toy: a plain page, with no keyboard lock, in a browser of
    // its own for each shortcut.
    for (const Shortcut& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.keys);
        open(plain_page);
        ASSERT_FALSE(HasFatalFailure());
        if (shortcut.needs == Shortcut::Needs::fullscreen) {
            ASSERT_TRUE(browser->evaluate("document.documentElement.requestFullscreen().then(() => true)", true));
            ASSERT_TRUE(browser->eventually("!!document.fullscreenElement"));
        }
        if (shortcut.needs == Shortcut::Needs::second_tab) {
            ASSERT_TRUE(browser->evaluate("window.open('about:blank', '_blank'); true", true));
            for (int tries = 0; tries < 50 && browser->pages() != 2; ++tries) std::this_thread::sleep_for(100ms);
            ASSERT_EQ(browser->pages(), 2) << "no second tab";
        }
        ASSERT_TRUE(browser->evaluate("window.glyphpadTestMarker = 1; true"));
        std::this_thread::sleep_for(500ms);
        take_markers();
        const std::string before = desktop_state();
        bool acted = false;
        // A few tries: the first key press may come before the browser
        // has taken the keyboard focus.
        for (int tries = 0; tries < 3 && !acted; ++tries) {
            ASSERT_TRUE(server->key(shortcut.keys));
            const auto deadline = std::chrono::steady_clock::now() + 3s;
            while (!acted && std::chrono::steady_clock::now() < deadline) {
                acted = !take_markers().empty() || desktop_state() != before;
                if (!acted) std::this_thread::sleep_for(100ms);
            }
        }
        EXPECT_TRUE(acted) << shortcut.keys << " did nothing without the toy: " << before;
        browser.reset();
    }

    // With the toy: each one reaches the page, and nothing else happens.
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(browser->evaluate("window.glyphpadTestMarker = 1; true"));
    take_markers();
    const std::string before = desktop_state();
    for (const Shortcut& shortcut : shortcuts) {
        const std::string keys_before = browser->evaluate("glyphpadPage.keydowns").value_or("?");
        ASSERT_TRUE(server->key(shortcut.keys));
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(desktop_state(), before) << "after " << shortcut.keys;
        EXPECT_EQ(take_markers(), std::vector<std::string>{}) << "after " << shortcut.keys;
        EXPECT_NE(browser->evaluate("glyphpadPage.keydowns").value_or("?"), keys_before)
            << shortcut.keys << " did not reach the toy";
    }
    EXPECT_EQ(browser->evaluate("glyphpadPage.phase + ' ' + glyphpadPage.starts"), "\"running 1\"");
}

TEST_F(BrowserTest, EscapeHeldLeavesFullscreenAndTheNextLetterBringsItBack) {
    start_toy();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(server->run("xdotool keydown Escape sleep 2.5 keyup Escape"), 0);
    ASSERT_TRUE(browser->eventually("!document.fullscreenElement")) << "Escape held did not leave fullscreen";
    EXPECT_EQ(browser->evaluate("glyphpadPage.phase"), "\"running\"");
    // The canvas follows the window, and shows the screen at its new size,
    // pixel for pixel: Escape's glyph in the first slot.
    EXPECT_TRUE(browser->eventually("innerHeight < screen.height && "
                                    "document.getElementById('screen').width === innerWidth && "
                                    "document.getElementById('screen').height === innerHeight"));
    std::optional<Cells> shown;
    for (int tries = 0; tries < 50 && !(shown && window::slot_shows(*shown, 0, 27)); ++tries) {
        if (const auto picture = canvas_picture()) shown = window::read_cells(*picture);
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(shown) << "the canvas is no picture of the screen";
    EXPECT_TRUE(window::slot_shows(*shown, 0, 27)) << window::dump(*shown);
    // The toy goes on, and the next letter brings fullscreen and the lock back.
    ASSERT_TRUE(server->key("x"));
    ASSERT_TRUE(browser->eventually("!!document.fullscreenElement && glyphpadPage.keysLocked"));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(browser->evaluate("window.glyphpadTestMarker = 1; true"));
    const std::string before = desktop_state();
    ASSERT_TRUE(server->key("ctrl+t"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(desktop_state(), before) << "Ctrl+T acted once fullscreen was back";
    // Escape's repeats, then x and Ctrl+T: the screen shows them all the same.
    Cells cells;
    EXPECT_TRUE(window::screen_reads(
        *server, [](const Cells& shown) { return window::slot_shows(shown, 0, 27); }, cells))
        << window::dump(cells);
}

struct Stop {
    const char* name;
    const char* command;  // for xdotool
};

TEST_F(BrowserTest, CtrlPauseAndCtrlBackslashHeldStopAndAKeyBringsTheCardBack) {
    const Stop stops[] = {
        {"Ctrl+Pause", "xdotool key ctrl+Pause"},
        {"Ctrl+\\ held", "xdotool keydown ctrl+backslash sleep 2.5 keyup backslash keyup ctrl"},
    };
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    int starts = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card'"));
        ASSERT_TRUE(server->key("a"));
        ++starts;
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'running' && !!document.fullscreenElement"));
        ASSERT_TRUE(screen_shows(*server, legend_screen()));
        Cells expected = legend_screen();
        ASSERT_EQ(server->run(stop.command), 0);
        // The held chord's press paints glyph 28 first, which leaves the
        // cursor on the band's last row.
        const bool held = std::string_view(stop.name) != "Ctrl+Pause";
        if (held) paint_slot(expected, 0, 28);
        const int row = held ? 8 : 10;
        window::ConsoleText(expected, row, 1).text("*Break*").line_end().text(prompt);
        ASSERT_TRUE(screen_shows(*server, expected));
        // One key: the start card again, out of fullscreen, no tab closed.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(server->key("q"));
        ASSERT_TRUE(browser->eventually("glyphpadPage.phase === 'card' && !document.fullscreenElement && "
                                        "!document.getElementById('card').hidden"));
        EXPECT_EQ(browser->pages(), 1);
        EXPECT_EQ(browser->evaluate("glyphpadPage.ends"), std::to_string(starts));
    }
    // A new start runs the program afresh: the legend on a cleared screen.
    ASSERT_TRUE(server->key("a"));
    EXPECT_TRUE(screen_shows(*server, legend_screen()));
}

// A palm on the keyboard: `]` and Enter already down when Ctrl+\ goes down
// last, and held with it for three seconds: no stop. With all let go,
// Ctrl+\ held alone stops.
TEST_F(BrowserTest, CtrlBackslashHeldAmongKeysAlreadyDownDoesNotStop) {
    start_toy(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    const auto shows_break = [](const Cells& cells) { return window::shows_text(cells, "*Break*"); };
    ASSERT_EQ(server->run("xdotool keydown bracketright keydown Return sleep 0.3 keydown ctrl+backslash sleep 3 "
                          "keyup backslash keyup ctrl keyup Return keyup bracketright"),
              0);
    Cells shown;
    ASSERT_FALSE(window::screen_reads(*server, shows_break, shown, 1s)) << "the palm stopped the toy";
    EXPECT_EQ(browser->evaluate("glyphpadPage.phase === 'running'"), "true");
    EXPECT_TRUE(window::slot_shows(shown, 0, ']'));

    ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.5 keyup backslash keyup ctrl"), 0);
    EXPECT_TRUE(window::screen_reads(*server, shows_break, shown)) << "Ctrl+\\ held alone did not stop the toy";
}

TEST_F(BrowserTest, TheSingleFileRunsFromFileUrls) {
    start_toy("file://" + std::string(GLYPHPAD_WEB_SITE) + "/glyphpad.html");
    ASSERT_FALSE(HasFatalFailure());
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'g');
    EXPECT_TRUE(shows_after("g", expected));
}

TEST_F(BrowserTest, OfflineAfterOneVisit) {
    open(site->url("index.html"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(browser->eventually("navigator.serviceWorker.ready.then(() => true)"));
    // Once the worker has the files: no server, a reload, and the toy runs.
    ASSERT_TRUE(browser->eventually("caches.keys().then((names) => names.find((n) => n.startsWith('glyphpad-')))"
                                    ".then((name) => caches.open(name)).then((c) => c.keys())"
                                    ".then((k) => k.length >= 7)", 10s));
    site->stop();
    ASSERT_TRUE(browser->evaluate("location.reload(); true"));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(browser->eventually("document.readyState === 'complete' && !!window.glyphpadPage && "
                                    "glyphpadPage.phase === 'card'"));
    ASSERT_TRUE(server->key("a"));
    ASSERT_TRUE(screen_shows(*server, legend_screen()));
    Cells expected = legend_screen();
    paint_slot(expected, 0, 'o');
    EXPECT_TRUE(shows_after("o", expected));
}

// Writes mono 16-bit samples as a WAV file.
void write_wav(const std::string& path, const std::vector<std::int16_t>& samples, unsigned rate) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

struct HeardTone {
    double start, length, frequency;
};

// The tones wav_pitch.py finds in the samples.
std::vector<HeardTone> tones_in(const std::vector<std::int16_t>& samples, unsigned rate, const std::string& dir) {
    const std::string wav = dir + "/tones.wav";
    write_wav(wav, samples, rate);
    std::vector<HeardTone> found;
    FILE* pipe = ::popen(("/usr/bin/python3 " GLYPHPAD_WAV_PITCH " " + wav).c_str(), "r");
    if (pipe == nullptr) return found;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        HeardTone t{};
        if (std::sscanf(line, "%lf s %lf s %lf Hz", &t.start, &t.length, &t.frequency) == 3) found.push_back(t);
    }
    ::pclose(pipe);
    return found;
}

// 1193180 / (1193180 div f): what the PC timer sounds for f Hz.
double pc_pitch(int hz) { return 1193180.0 / (1193180 / hz); }

TEST_F(BrowserTest, TonesHaveThePitchAndLengthOfTheOtherHosts) {
    for (const char* program : {"pulseaudio", "parec"}) {
        if (program_found(program)) continue;
        if (in_ci()) FAIL() << program << " is not installed (tools/test.sh installs it)";
        GTEST_SKIP() << program << " is not installed";
    }
    bench::PulseNullSink sink;
    ASSERT_TRUE(sink.running()) << sink.failure();
    start_toy("", sink.client_environment());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(sink.start_recording()) << sink.failure();
    // Two keys far apart, then two at once: the second tone joins the first.
    // Between them the page suspends its silent AudioContext.
    const char keys[] = {'a', 'z'};
    for (char key : keys) {
        ASSERT_TRUE(server->key(std::string(1, key)));
        std::this_thread::sleep_for(1500ms);
    }
    ASSERT_TRUE(server->key("a z"));
    std::this_thread::sleep_for(700ms);
    const auto samples = sink.stop_recording();
    const auto heard = tones_in(samples, bench::PulseNullSink::rate, server->runtime_dir());
    const auto sounds = sounds_in(samples, bench::PulseNullSink::rate);
    std::string seen;
    for (const Sound& sound : sounds) seen += "sound at " + std::to_string(sound.start) + " s for " +
                                              std::to_string(sound.length) + " s\n";
    for (const HeardTone& t : heard)
        seen += std::to_string(t.start) + " s " + std::to_string(t.length) + " s " + std::to_string(t.frequency) + " Hz\n";
    // One clock tick: 33 steps of 2048 timer ticks, 56.6 ms.
    const double tick_tone = 33 * 2048 / 1193180.0;
    const double a = pc_pitch(tone_frequency('a'));
    const double z = pc_pitch(tone_frequency('z'));
    struct Wanted {
        double length;
        std::vector<double> pitches;
    };
    const Wanted wanted[] = {{tick_tone, {a}}, {tick_tone, {z}}, {2 * tick_tone, {a, z}}};
    ASSERT_EQ(sounds.size(), std::size(wanted)) << seen;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        EXPECT_NEAR(sounds[i].length, wanted[i].length, 0.004) << "sound " << i << "\n" << seen;
        // Its tones, but for the periods the fades cut short (the key tones
        // lie between 37 and 119 Hz).
        std::vector<double> pitches;
        for (const HeardTone& t : heard)
            if (t.start >= sounds[i].start - 0.002 && t.start < sounds[i].start + sounds[i].length && t.length >= 0.02 &&
                t.frequency > 30 && t.frequency < 130)
                pitches.push_back(t.frequency);
        ASSERT_EQ(pitches.size(), wanted[i].pitches.size()) << "sound " << i << "\n" << seen;
        for (std::size_t j = 0; j < pitches.size(); ++j)
            EXPECT_NEAR(pitches[j], wanted[i].pitches[j], wanted[i].pitches[j] * 0.01) << "sound " << i << "\n" << seen;
    }
}

}  // namespace
}  // namespace glyphpad::testing::web
