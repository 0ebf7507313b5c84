// Chords sent as real X key events decode as a PC would decode them: each
// row's glyph is the PC's character, or its extended code plus 120; the
// break stops; chords a PC discards paint nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/window/window_fixture.hpp"

namespace glyphpad::testing::window {
namespace {

struct Chord {
    const char* keys;              // xdotool's names
    std::optional<int> glyph;      // nothing: the chord paints nothing
};

constexpr int extended(int code) { return code + 120; }

// Sent in this order to one toy, each painted before the next is sent.
const Chord chords[] = {
    {"a", 'a'},
    {"shift+a", 'A'},
    {"ctrl+c", 3},                    // the terminal's interrupt, here a key like any other
    {"ctrl+2", extended(3)},          // NUL
    {"ctrl+minus", 31},
    {"ctrl+shift+w", 23},             // a terminal's close-tab chord
    {"alt+a", extended(30)},
    {"alt+1", extended(120)},
    {"ctrl+alt+t", extended(20)},     // Alt over Ctrl
    {"F1", extended(59)},
    {"shift+F1", extended(84)},
    {"ctrl+F1", extended(94)},
    {"alt+F1", extended(104)},
    {"alt+F4", extended(107)},        // a window manager's close chord
    {"F11", extended(133)},           // a desktop's fullscreen key
    {"Up", extended(72)},             // the grey cursor block
    {"End", extended(79)},
    {"KP_Up", extended(72)},          // the keypad with Num Lock off ...
    {"KP_8", '8'},                    // ... and on (xdotool switches it)
    {"ctrl+Print", extended(114)},
    {"Escape", 27},
    {"ctrl+Return", 10},
    {"BackSpace", 8},
    {"Super_L", std::nullopt},        // a modifier alone
    {"super+a", std::nullopt},        // no PC key has Super: a key with no code
    {"ctrl+alt+Pause", std::nullopt}, // Ctrl+Alt+Break is discarded
    {"ctrl+alt+backslash", std::nullopt},
    {"Tab", 9},
    // Their glyph codes would lie beyond 255: dropped, as Ctrl+Up is.
    {"shift+F12", std::nullopt},
    {"ctrl+F11", std::nullopt},
    {"ctrl+F12", std::nullopt},
    {"alt+F11", std::nullopt},
    {"alt+F12", std::nullopt},
    {"ctrl+shift+F12", std::nullopt},
    {"ctrl+Up", std::nullopt},
    {"ctrl+backslash", 28},           // a short press: its glyph, no stop
};

using WindowKeys = WindowTest;

TEST_F(WindowKeys, EveryChordGivesThePcsCodeAndCtrlBackslashHeldBreaks) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    int slot = 0;  // 25 glyphs: the last in the third band
    for (const Chord& chord : chords) {
        if (!chord.glyph) {
            // Nothing painted: the next chord's glyph lands in this slot.
            ASSERT_TRUE(server->key(chord.keys)) << chord.keys;
            continue;
        }
        ASSERT_TRUE(paints(chord.keys, slot, static_cast<std::uint8_t>(*chord.glyph))) << "after " << chord.keys;
        ++slot;
    }
    // The break key of laptops without Pause, held. After a glyph of the
    // third band the cursor is on row 24: the report goes there, the prompt
    // below. Its press paints glyph 28 first.
    ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.3 keyup backslash keyup ctrl"), 0);
    Cells shown;
    EXPECT_TRUE(screen_reads(
        *server,
        [](const Cells& cells) {
            const std::string row_24(reinterpret_cast<const char*>(cells.codes[23].data()), 7);
            const std::string row_25(reinterpret_cast<const char*>(cells.codes[24].data()), prompt.size());
            return row_24 == "*Break*" && row_25 == prompt;
        },
        shown));
    EXPECT_TRUE(key_ends_with_status_0("a"));
}

// Ctrl+\ held for less than two seconds, or with another key pressed
// meanwhile, paints its glyph once and the toy goes on.
TEST_F(WindowKeys, CtrlBackslashNotHeldLongEnoughDoesNotStop) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    struct Hold {
        const char* keys;
        int b_slot;  // where a b typed next goes
    } holds[] = {
        // 28 in slot 0, then b.
        {"xdotool keydown ctrl+backslash sleep 1.9 keyup backslash keyup ctrl", 1},
        // 28 in slot 2, Ctrl+A (glyph 1) in slot 3, then b.
        {"xdotool keydown ctrl+backslash sleep 1 key a sleep 1.5 keyup backslash keyup ctrl", 4},
    };
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.keys);
        ASSERT_EQ(server->run(hold.keys), 0);
        ASSERT_TRUE(paints("b", hold.b_slot, 'b'));
        EXPECT_TRUE(toy->running());
    }
    Cells shown;
    EXPECT_TRUE(screen_reads(
        *server,
        [](const Cells& cells) { return slot_shows(cells, 0, 28) && slot_shows(cells, 2, 28) && slot_shows(cells, 3, 1); },
        shown));
}

// Ctrl let go first after the hold, while \ goes on repeating: the prompt
// stays through the repeats and after \ is let go, until a new key.
TEST_F(WindowKeys, CtrlLetGoFirstAfterTheHoldLeavesThePromptToANewKey) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.5 keyup ctrl sleep 1.5 keyup backslash"), 0);
    Cells shown;
    EXPECT_TRUE(screen_reads(
        *server, [](const Cells& cells) { return shows_text(cells, "*Break*") && shows_text(cells, prompt); }, shown));
    EXPECT_TRUE(toy->running()) << "a repeat of \\ ended the prompt";
    EXPECT_TRUE(key_ends_with_status_0("a"));
}

// A palm on the keyboard: `]` and Enter already down when Ctrl+\ goes down
// last, and held with it for three seconds. No stop, though no key is
// pressed during the hold. With all let go, Ctrl+\ held alone stops.
TEST_F(WindowKeys, CtrlBackslashHeldAmongKeysAlreadyDownDoesNotStop) {
    start_toy();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto shows_break = [](const Cells& cells) { return shows_text(cells, "*Break*"); };
    ASSERT_EQ(server->run("xdotool keydown bracketright keydown Return sleep 0.3 keydown ctrl+backslash sleep 3 "
                          "keyup backslash keyup ctrl keyup Return keyup bracketright"),
              0);
    Cells shown;
    ASSERT_FALSE(screen_reads(*server, shows_break, shown, std::chrono::seconds(1))) << "the palm stopped the toy";
    EXPECT_TRUE(toy->running());
    // The keys were seen: `]` is painted first.
    EXPECT_TRUE(slot_shows(shown, 0, ']'));

    ASSERT_EQ(server->run("xdotool keydown ctrl+backslash sleep 2.3 keyup backslash keyup ctrl"), 0);
    EXPECT_TRUE(screen_reads(*server, shows_break, shown)) << "Ctrl+\\ held alone did not stop the toy";
    EXPECT_TRUE(key_ends_with_status_0("a"));
}

// On a French keyboard the key of the US '2' types é: a plain press gives
// the layout's character, in code page 437, and dead keys work; with Ctrl
// the key's place decides, as on a PC.
const Chord french_chords[] = {
    {"eacute", 130},                  // the '2' key
    {"ccedilla", 135},                // the '9' key
    {"dead_circumflex e", 136},       // ê: two presses, one key
    {"shift+eacute", '2'},
    {"ctrl+eacute", extended(3)},     // Ctrl+2
    {"alt+eacute", extended(121)},    // Alt+2
    {"ctrl+a", 17},                   // the French A is the US Q
};

TEST_F(WindowKeys, ALayoutsTextComesFromTheLayoutAndChordsFromTheKeysPlace) {
    start_server();
    if (IsSkipped()) return;
    ASSERT_EQ(server->run("setxkbmap -layout fr"), 0) << "setxkbmap (x11-xkb-utils) is needed";
    toy = std::make_unique<WindowToy>(*server, GLYPHPAD_WINDOW_BINARY);
    ASSERT_TRUE(screen_shows(*server, legend_screen()));
    int slot = 0;
    for (const Chord& chord : french_chords)
        ASSERT_TRUE(paints(chord.keys, slot++, static_cast<std::uint8_t>(*chord.glyph))) << "after " << chord.keys;
}

}  // namespace
}  // namespace glyphpad::testing::window
