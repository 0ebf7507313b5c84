// The key decoder: terminal bytes in, PC keys out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/keyboard/cp437.hpp"
#include "runtime/terminal/key_decoder.hpp"
#include "tests/terminal/key_description.hpp"

namespace glyphpad {
namespace {

using Keys = std::vector<PcKey>;

PcKey C(int c) { return PcKey::character(static_cast<std::uint8_t>(c)); }
PcKey X(int e) { return PcKey::extended(static_cast<std::uint8_t>(e)); }
const PcKey U = PcKey::unknown_key();
const PcKey BRK = PcKey::break_press();
const PcKey HELD = PcKey::held_stop_press();  // Ctrl+\: 28, the break when held

using testing::describe;

std::string hex(const std::string& bytes) {
    std::ostringstream o;
    for (unsigned char c : bytes) o << std::hex << int(c) << ' ';
    return o.str();
}

// Feeds the pieces one after another, then lets the ESC timeout pass.
Keys decode(const std::vector<std::string>& pieces) {
    KeyDecoder d;
    Keys out;
    for (const auto& p : pieces) d.feed(p, out);
    if (d.pending()) d.expire(out);
    EXPECT_FALSE(d.pending());
    return out;
}

struct Row {
    const char* what;
    std::string bytes;
    Keys expected;
};

// Checks each row fed whole, split in two at every byte boundary, and one
// byte at a time: where a read ends must not change what is decoded.
void check_rows(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " [" + hex(row.bytes) + "]");
        const std::string want = describe(row.expected);
        EXPECT_EQ(describe(decode({row.bytes})), want);
        for (std::size_t k = 1; k < row.bytes.size(); ++k) {
            EXPECT_EQ(describe(decode({row.bytes.substr(0, k), row.bytes.substr(k)})), want) << "split at " << k;
        }
        std::vector<std::string> single;
        for (char c : row.bytes) single.emplace_back(1, c);
        EXPECT_EQ(describe(decode(single)), want) << "byte by byte";
    }
}

// ---------------------------------------------------------------------------
// Terminal families
// ---------------------------------------------------------------------------

TEST(KeyDecoder, PlainAndControlBytes) {
    check_rows({
        {"letter", "a", {C('a')}},
        {"capital", "A", {C('A')}},
        {"digit and punctuation", "1!~", {C('1'), C('!'), C('~')}},
        {"space", " ", {C(' ')}},
        {"Enter (CR)", "\r", {C(13)}},
        {"LF", "\n", {C(10)}},
        {"Tab", "\t", {C(9)}},
        {"Backspace as DEL", "\x7f", {C(8)}},
        {"Backspace as BS", "\x08", {C(8)}},
        {"Ctrl+A", "\x01", {C(1)}},
        {"Ctrl+C", "\x03", {C(3)}},
        {"Ctrl+Z", "\x1a", {C(26)}},
        {"Ctrl+2 / Ctrl+Space (NUL)", std::string(1, '\0'), {X(3)}},
        {"Ctrl+]", "\x1d", {C(29)}},
        {"Ctrl+6", "\x1e", {C(30)}},
        {"Ctrl+minus", "\x1f", {C(31)}},
        {"Ctrl+\\ is the held stop key", "\x1c", {HELD}},
        {"several keys in one read", "ab\x01\r", {C('a'), C('b'), C(1), C(13)}},
    });
}

TEST(KeyDecoder, AltAsEscPrefix) {
    check_rows({
        {"Alt+a", "\x1b" "a", {X(30)}},
        {"Alt+Shift+a is Alt+a", "\x1b" "A", {X(30)}},
        {"Alt+q", "\x1bq", {X(16)}},
        {"Alt+m", "\x1bm", {X(50)}},
        {"Alt+1", "\x1b" "1", {X(120)}},
        {"Alt+9", "\x1b" "9", {X(128)}},
        {"Alt+0", "\x1b" "0", {X(129)}},
        {"Alt+minus", "\x1b-", {X(130)}},
        {"Alt+=", "\x1b=", {X(131)}},
        {"Alt+]", "\x1b]", {X(27)}},
        {"Alt+;", "\x1b;", {X(39)}},
        {"Alt+'", "\x1b'", {X(40)}},
        {"Alt+`", "\x1b`", {X(41)}},
        {"Alt+\\", "\x1b\\", {X(43)}},
        {"Alt+,", "\x1b,", {X(51)}},
        {"Alt+.", "\x1b.", {X(52)}},
        {"Alt+/", "\x1b/", {X(53)}},
        {"Alt+[ alone", "\x1b[", {X(26)}},
        {"Alt+Backspace", "\x1b\x7f", {X(14)}},
        {"Alt+Enter", "\x1b\r", {X(28)}},
        {"Alt+Tab", "\x1b\t", {X(165)}},
        {"Alt+Esc", "\x1b\x1b", {X(1)}},
        {"Ctrl+Alt+a is Alt+a", "\x1b\x01", {X(30)}},
        {"Ctrl+Alt+\\ is thrown away", "\x1b\x1c", {}},
        {"Alt+Up", "\x1b\x1b[A", {X(152)}},
        {"Alt+F1 as ESC SS3", "\x1b\x1bOP", {X(104)}},
        {"Alt+Delete", "\x1b\x1b[3~", {X(163)}},
        {"Alt+é has no PC key", "\x1b\xc3\xa9", {U}},
        {"Alt+Esc then Esc", "\x1b\x1b\x1b", {X(1), C(27)}},
        {"Alt+a then b", "\x1b" "ab", {X(30), C('b')}},
    });
}

TEST(KeyDecoder, XtermSequences) {
    check_rows({
        // Normal and application cursor keys.
        {"Up", "\x1b[A", {X(72)}},
        {"Down", "\x1b[B", {X(80)}},
        {"Right", "\x1b[C", {X(77)}},
        {"Left", "\x1b[D", {X(75)}},
        {"Home", "\x1b[H", {X(71)}},
        {"End", "\x1b[F", {X(79)}},
        {"KP5 (Begin)", "\x1b[E", {X(76)}},
        {"Up, application mode", "\x1bOA", {X(72)}},
        {"Home, application mode", "\x1bOH", {X(71)}},
        {"End, application mode", "\x1bOF", {X(79)}},
        {"KP5, application mode", "\x1bOE", {X(76)}},
        {"KP5, qterminal (CSI O E)", "\x1b[OE", {X(76)}},
        // Modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt.
        {"Shift+Up", "\x1b[1;2A", {X(72)}},
        {"Alt+Up", "\x1b[1;3A", {X(152)}},
        {"Ctrl+Up", "\x1b[1;5A", {X(141)}},
        {"Ctrl+Down", "\x1b[1;5B", {X(145)}},
        {"Ctrl+Right", "\x1b[1;5C", {X(116)}},
        {"Ctrl+Left", "\x1b[1;5D", {X(115)}},
        {"Ctrl+Home", "\x1b[1;5H", {X(119)}},
        {"Ctrl+End", "\x1b[1;5F", {X(117)}},
        {"Ctrl+KP5", "\x1b[1;5E", {X(143)}},
        {"Alt+Home", "\x1b[1;3H", {X(151)}},
        {"Alt+Right", "\x1b[1;3C", {X(157)}},
        {"Alt+Left", "\x1b[1;3D", {X(155)}},
        {"Alt+Down", "\x1b[1;3B", {X(160)}},
        {"Alt+End", "\x1b[1;3F", {X(159)}},
        {"Ctrl+Shift+Home is Ctrl+Home", "\x1b[1;6H", {X(119)}},
        {"Ctrl+Alt+Home is Alt+Home", "\x1b[1;7H", {X(151)}},
        {"Ctrl+Alt+Shift+Left is Alt+Left", "\x1b[1;8D", {X(155)}},
        // F1 to F4 as SS3 and as CSI with modifiers.
        {"F1", "\x1bOP", {X(59)}},
        {"F2", "\x1bOQ", {X(60)}},
        {"F3", "\x1bOR", {X(61)}},
        {"F4", "\x1bOS", {X(62)}},
        {"Shift+F1", "\x1b[1;2P", {X(84)}},
        {"Ctrl+F2", "\x1b[1;5Q", {X(95)}},
        {"Ctrl+F3 (not a cursor report)", "\x1b[1;5R", {X(96)}},
        {"Alt+F4", "\x1b[1;3S", {X(107)}},
        {"Ctrl+Alt+F1 is Alt+F1", "\x1b[1;7P", {X(104)}},
        // VT220 keys.
        {"Insert", "\x1b[2~", {X(82)}},
        {"Delete", "\x1b[3~", {X(83)}},
        {"PgUp", "\x1b[5~", {X(73)}},
        {"PgDn", "\x1b[6~", {X(81)}},
        {"Shift+Delete", "\x1b[3;2~", {X(83)}},
        {"Ctrl+Insert", "\x1b[2;5~", {X(146)}},
        {"Ctrl+Delete", "\x1b[3;5~", {X(147)}},
        {"Ctrl+PgUp", "\x1b[5;5~", {X(132)}},
        {"Ctrl+PgDn", "\x1b[6;5~", {X(118)}},
        {"Alt+Insert", "\x1b[2;3~", {X(162)}},
        {"Alt+PgUp", "\x1b[5;3~", {X(153)}},
        {"Alt+PgDn", "\x1b[6;3~", {X(161)}},
        {"F5", "\x1b[15~", {X(63)}},
        {"F6", "\x1b[17~", {X(64)}},
        {"F7", "\x1b[18~", {X(65)}},
        {"F8", "\x1b[19~", {X(66)}},
        {"F9", "\x1b[20~", {X(67)}},
        {"F10", "\x1b[21~", {X(68)}},
        {"F11", "\x1b[23~", {X(133)}},
        {"F12", "\x1b[24~", {X(134)}},
        {"Shift+F10", "\x1b[21;2~", {X(93)}},
        {"Ctrl+F5", "\x1b[15;5~", {X(98)}},
        {"Alt+F10", "\x1b[21;3~", {X(113)}},
        {"Shift+F11", "\x1b[23;2~", {X(135)}},
        {"Shift+F12", "\x1b[24;2~", {X(136)}},
        {"Ctrl+F11", "\x1b[23;5~", {X(137)}},
        {"Ctrl+F12", "\x1b[24;5~", {X(138)}},
        {"Alt+F11", "\x1b[23;3~", {X(139)}},
        {"Alt+F12", "\x1b[24;3~", {X(140)}},
        {"Shift+Tab", "\x1b[Z", {X(15)}},
        // The application keypad (keypad transmit mode). Its digit keys come
        // this way with Num Lock off, so they are the editing keys.
        {"KP Enter", "\x1bOM", {C(13)}},
        {"KP +", "\x1bOk", {C('+')}},
        {"KP -", "\x1bOm", {C('-')}},
        {"KP *", "\x1bOj", {C('*')}},
        {"KP /", "\x1bOo", {C('/')}},
        {"KP 7 (Home)", "\x1bOw", {X(71)}},
        {"KP 8 (Up)", "\x1bOx", {X(72)}},
        {"KP 9 (PgUp)", "\x1bOy", {X(73)}},
        {"KP 4 (Left)", "\x1bOt", {X(75)}},
        {"KP 5 (76, which poll_key does not report)", "\x1bOu", {X(76)}},
        {"KP 6 (Right)", "\x1bOv", {X(77)}},
        {"KP 1 (End)", "\x1bOq", {X(79)}},
        {"KP 2 (Down)", "\x1bOr", {X(80)}},
        {"KP 3 (PgDn)", "\x1bOs", {X(81)}},
        {"KP 0 (Ins)", "\x1bOp", {X(82)}},
        {"KP . (Del)", "\x1bOn", {X(83)}},
        {"Shift+KP 7, the digit", "\x1bO2w", {C('7')}},
        {"Ctrl+KP 7", "\x1bO5w", {X(119)}},
        {"Ctrl+KP / (old SS3 modifier form)", "\x1bO5o", {X(149)}},
        {"Alt+KP Enter", "\x1bO1;3M", {X(166)}},
        // modifyOtherKeys: CSI 27 ; m ; character ~ (and its CSI u form).
        {"Shift+a", "\x1b[27;2;65~", {C('A')}},
        {"Ctrl+a", "\x1b[27;5;97~", {C(1)}},
        {"Ctrl+Shift+a is Ctrl+a", "\x1b[27;6;65~", {C(1)}},
        {"Ctrl+C", "\x1b[27;5;99~", {C(3)}},
        {"Ctrl+2", "\x1b[27;5;50~", {X(3)}},
        {"Ctrl+Space", "\x1b[27;5;32~", {X(3)}},
        {"Ctrl+6", "\x1b[27;5;54~", {C(30)}},
        {"Ctrl+minus", "\x1b[27;5;45~", {C(31)}},
        {"Ctrl+[", "\x1b[27;5;91~", {C(27)}},
        {"Ctrl+]", "\x1b[27;5;93~", {C(29)}},
        {"Ctrl+Enter", "\x1b[27;5;13~", {C(10)}},
        {"Ctrl+Tab", "\x1b[27;5;9~", {X(148)}},
        {"Ctrl+Backspace", "\x1b[27;5;127~", {C(127)}},
        {"Ctrl+1 has no PC code", "\x1b[27;5;49~", {U}},
        {"Alt+a", "\x1b[27;3;97~", {X(30)}},
        {"Alt+z", "\x1b[27;3;122~", {X(44)}},
        {"Alt+1", "\x1b[27;3;49~", {X(120)}},
        {"Alt+Shift+1 is Alt+1", "\x1b[27;4;33~", {X(120)}},
        {"Alt+Backspace", "\x1b[27;3;127~", {X(14)}},
        {"Alt+Tab", "\x1b[27;3;9~", {X(165)}},
        {"Alt+Esc", "\x1b[27;3;27~", {X(1)}},
        {"Alt+Enter", "\x1b[27;3;13~", {X(28)}},
        {"Shift+Tab", "\x1b[27;2;9~", {X(15)}},
        {"Ctrl+a, CSI u form", "\x1b[97;5u", {C(1)}},
        {"Shift+a, CSI u form", "\x1b[65;2u", {C('A')}},
        {"Alt+é has no PC key", "\x1b[27;3;233~", {U}},
        {"Shift+é is its character", "\x1b[27;2;201~", {C(144)}},
    });
}

TEST(KeyDecoder, RxvtSequences) {
    check_rows({
        {"Home", "\x1b[7~", {X(71)}},
        {"End", "\x1b[8~", {X(79)}},
        {"F1", "\x1b[11~", {X(59)}},
        {"F4", "\x1b[14~", {X(62)}},
        {"Shift+Up", "\x1b[a", {X(72)}},
        {"Shift+Left", "\x1b[d", {X(75)}},
        {"Ctrl+Up", "\x1bOa", {X(141)}},
        {"Ctrl+Down", "\x1bOb", {X(145)}},
        {"Ctrl+Right", "\x1bOc", {X(116)}},
        {"Ctrl+Left", "\x1bOd", {X(115)}},
        {"Shift+Delete", "\x1b[3$", {X(83)}},
        {"Ctrl+Delete", "\x1b[3^", {X(147)}},
        {"Ctrl+Shift+Delete is Ctrl+Delete", "\x1b[3@", {X(147)}},
        {"Ctrl+Home", "\x1b[7^", {X(119)}},
        {"Ctrl+PgDn", "\x1b[6^", {X(118)}},
        {"Ctrl+F1", "\x1b[11^", {X(94)}},
        {"Ctrl+F12", "\x1b[24^", {X(138)}},
        {"Shift+F11", "\x1b[23$", {X(135)}},
        {"Shift+F12", "\x1b[24$", {X(136)}},
        // rxvt's Shift+F1 and Shift+F2 are 23~ and 24~: xterm's F11 and F12,
        // which they decode as. Shift+F3 to Shift+F10 have numbers of their own.
        {"23~ is F11", "\x1b[23~", {X(133)}},
        {"24~ is F12", "\x1b[24~", {X(134)}},
        {"Shift+F3", "\x1b[25~", {X(86)}},
        {"Shift+F4", "\x1b[26~", {X(87)}},
        {"Shift+F5", "\x1b[28~", {X(88)}},
        {"Shift+F6", "\x1b[29~", {X(89)}},
        {"Shift+F7", "\x1b[31~", {X(90)}},
        {"Shift+F8", "\x1b[32~", {X(91)}},
        {"Shift+F9", "\x1b[33~", {X(92)}},
        {"Shift+F10", "\x1b[34~", {X(93)}},
        {"Ctrl+Shift+F3 is Ctrl+F3", "\x1b[25^", {X(96)}},
        {"Alt+Up as ESC prefix", "\x1b\x1b[A", {X(152)}},
    });
}

TEST(KeyDecoder, LinuxConsoleAndScreenSequences) {
    check_rows({
        {"console F1", "\x1b[[A", {X(59)}},
        {"console F3", "\x1b[[C", {X(61)}},
        {"console F5", "\x1b[[E", {X(63)}},
        {"console KP5", "\x1b[G", {X(76)}},
        {"console / screen / tmux Home", "\x1b[1~", {X(71)}},
        {"console / screen / tmux End", "\x1b[4~", {X(79)}},
        {"tmux Ctrl+Home", "\x1b[1;5H", {X(119)}},
        {"tmux Ctrl+Alt+F1 is Alt+F1", "\x1b[1;7P", {X(104)}},
        {"tmux Shift+Insert", "\x1b[2;2~", {X(82)}},
        {"console CSI [ with no F key letter", "\x1b[[Z", {U, C('Z')}},
    });
}

TEST(KeyDecoder, KittySequences) {
    check_rows({
        {"Esc", "\x1b[27u", {C(27)}},
        {"Enter", "\x1b[13u", {C(13)}},
        {"Tab", "\x1b[9u", {C(9)}},
        {"Backspace", "\x1b[127u", {C(8)}},
        {"Shift+Tab", "\x1b[9;2u", {X(15)}},
        {"Ctrl+Tab", "\x1b[9;5u", {X(148)}},
        {"Alt+Tab", "\x1b[9;3u", {X(165)}},
        {"Ctrl+Enter", "\x1b[13;5u", {C(10)}},
        {"Alt+Enter", "\x1b[13;3u", {X(28)}},
        {"Ctrl+Backspace", "\x1b[127;5u", {C(127)}},
        {"Alt+Backspace", "\x1b[127;3u", {X(14)}},
        {"Alt+Esc", "\x1b[27;3u", {X(1)}},
        {"Ctrl+a", "\x1b[97;5u", {C(1)}},
        {"Ctrl+C", "\x1b[99;5u", {C(3)}},
        {"Ctrl+2", "\x1b[50;5u", {X(3)}},
        {"Ctrl+Space", "\x1b[32;5u", {X(3)}},
        {"Ctrl+[", "\x1b[91;5u", {C(27)}},
        {"Alt+a", "\x1b[97;3u", {X(30)}},
        {"Alt+=", "\x1b[61;3u", {X(131)}},
        {"Alt+[", "\x1b[91;3u", {X(26)}},
        // Key numbers of the functional keys.
        {"Print Screen has no PC code", "\x1b[57361u", {U}},
        {"Ctrl+Print Screen", "\x1b[57361;5u", {X(114)}},
        {"Pause has no PC code", "\x1b[57362u", {U}},
        {"Scroll Lock", "\x1b[57359u", {U}},
        {"Caps Lock", "\x1b[57358u", {U}},
        {"Num Lock", "\x1b[57360u", {U}},
        {"Menu", "\x1b[57363u", {U}},
        {"F13", "\x1b[57376u", {U}},
        {"Volume up", "\x1b[57439u", {U}},
        {"F3 as 13~", "\x1b[13~", {X(61)}},
        {"F1 as CSI P", "\x1b[P", {X(59)}},
        {"F3 as CSI R", "\x1b[R", {X(61)}},
        // The keypad: Num Lock off gives the editing keys, on the digits.
        {"KP Home", "\x1b[57423u", {X(71)}},
        {"KP Up", "\x1b[57419u", {X(72)}},
        {"KP PgDn", "\x1b[57422u", {X(81)}},
        {"KP Delete", "\x1b[57426u", {X(83)}},
        {"KP Begin", "\x1b[57427u", {X(76)}},
        {"Ctrl+KP Home", "\x1b[57423;5u", {X(119)}},
        {"KP Enter", "\x1b[57414u", {C(13)}},
        {"Ctrl+KP Enter", "\x1b[57414;5u", {C(10)}},
        {"Alt+KP Enter", "\x1b[57414;3u", {X(166)}},
        {"KP Enter with Num Lock", "\x1b[57414;129u", {C(13)}},
        {"KP 7 with Num Lock", "\x1b[57406;129;55u", {C('7')}},
        {"KP 0", "\x1b[57399u", {C('0')}},
        {"KP .", "\x1b[57409u", {C('.')}},
        {"Ctrl+KP 7 with Num Lock is Ctrl+Home", "\x1b[57406;133u", {X(119)}},
        {"KP /", "\x1b[57410u", {C('/')}},
        {"Ctrl+KP /", "\x1b[57410;5u", {X(149)}},
        {"Alt+KP /", "\x1b[57410;3u", {X(164)}},
        {"Ctrl+KP *", "\x1b[57411;5u", {X(150)}},
        {"Alt+KP *", "\x1b[57411;3u", {X(55)}},
        {"Ctrl+KP -", "\x1b[57412;5u", {X(142)}},
        {"Alt+KP -", "\x1b[57412;3u", {X(74)}},
        {"Ctrl+KP +", "\x1b[57413;5u", {X(144)}},
        {"Alt+KP +", "\x1b[57413;3u", {X(78)}},
        {"KP + with text", "\x1b[57413;;43u", {C('+')}},
        // Every report flag: text in the third field, releases, modifier keys.
        {"a with its text", "\x1b[97;;97u", {C('a')}},
        {"a press and release", "\x1b[97;;97u\x1b[97;1:3u", {C('a')}},
        {"Shift+a: shift press, key, releases",
         "\x1b[57441u\x1b[97:65;2;65u\x1b[57441;2:3u\x1b[97;1:3u", {C('A')}},
        {"Shift+a without text uses the shifted key", "\x1b[97:65;2u", {C('A')}},
        {"Shift+1 without alternate key", "\x1b[49;2u", {C('!')}},
        {"Caps Lock on: the text says A", "\x1b[97;65;65u", {C('A')}},
        {"Ctrl+a with modifier key events", "\x1b[57442u\x1b[97;5u\x1b[57442;5:3u\x1b[97;1:3u", {C(1)}},
        {"repeat gives the key again", "\x1b[97;1:2;97u", {C('a')}},
        {"explicit press event", "\x1b[97;1:1;97u", {C('a')}},
        {"release of Home", "\x1b[1;1:3H", {}},
        {"release of Delete", "\x1b[3;1:3~", {}},
        {"release of F5", "\x1b[15;1:3~", {}},
        {"every modifier key alone", "\x1b[57441u\x1b[57442u\x1b[57443u\x1b[57444u\x1b[57447u\x1b[57454u", {}},
        {"typed ü (repeat event, no text)", "\x1b[252;1:2u", {C(129)}},
        {"typed ≡", "\x1b[8801;1:2u", {C(240)}},
        {"typed text with no code page 437 form", "\x1b[8364;;8364u", {U}},
        {"several characters for one key", "\x1b[101;;101:769u", {U}},
        {"Ctrl on another layout goes by the US key", "\x1b[1092::97;5u", {C(1)}},
        {"Alt on another layout goes by the US key", "\x1b[1092::97;3u", {X(30)}},
        // Super, Hyper and Meta: no PC key has them.
        {"Super+a", "\x1b[97;9u", {U}},
        {"Ctrl+Super+Up", "\x1b[1;13A", {U}},
        {"Meta+F1 (xterm)", "\x1b[1;9P", {U}},
    });
}

TEST(KeyDecoder, BreakAndCtrlC) {
    check_rows({
        {"Ctrl+C byte", "\x03", {C(3)}},
        {"Ctrl+C kitty", "\x1b[99;5u", {C(3)}},
        {"Ctrl+C modifyOtherKeys", "\x1b[27;5;99~", {C(3)}},
        {"Ctrl+\\ byte", "\x1c", {HELD}},
        {"Ctrl+\\ kitty", "\x1b[92;5u", {HELD}},
        {"Ctrl+\\ modifyOtherKeys", "\x1b[27;5;92~", {HELD}},
        {"Ctrl+Shift+\\ kitty", "\x1b[92;6u", {HELD}},
        {"Ctrl+Shift+\\ modifyOtherKeys ('|')", "\x1b[27;6;124~", {HELD}},
        {"Ctrl+Pause", "\x1b[57362;5u", {BRK}},
        {"Ctrl+Pause press event", "\x1b[57362;5:1u", {BRK}},
        {"Ctrl+Pause repeat event", "\x1b[57362;5:2u", {BRK}},
        {"Ctrl+Pause release event", "\x1b[57362;5:3u", {}},
        {"Ctrl+Shift+Pause", "\x1b[57362;6u", {BRK}},
        {"Ctrl+Alt+Pause", "\x1b[57362;7u", {}},
        {"Ctrl+Alt+Shift+Pause", "\x1b[57362;8u", {}},
        {"Ctrl+Alt+\\ kitty", "\x1b[92;7u", {}},
        {"Ctrl+Alt+\\ ESC prefix", "\x1b\x1c", {}},
        {"Ctrl+Alt+\\ modifyOtherKeys", "\x1b[27;7;92~", {}},
        {"Alt+Pause has no PC code", "\x1b[57362;3u", {U}},
        {"Alt+\\ is not the break", "\x1b[92;3u", {X(43)}},
        {"Ctrl+Scroll Lock is not the break", "\x1b[57359;5u", {U}},
    });
}

// How a key was struck matters only for the hold of Ctrl+\: kitty's event
// types come through for it; every other key is a report, and its release
// is dropped.
TEST(KeyDecoder, KittysEventTypesOfCtrlBackslashComeThroughAndOtherReleasesAreDropped) {
    using keys::Stroke;
    const struct {
        const char* name;
        std::string bytes;
        std::vector<DecodedKey> keys;
    } rows[] = {
        {"press", "\x1b[92;5u", {{HELD, Stroke::report}}},
        {"press event", "\x1b[92;5:1u", {{HELD, Stroke::report}}},
        {"repeat event", "\x1b[92;5:2u", {{HELD, Stroke::repeat}}},
        {"release event", "\x1b[92;5:3u", {{HELD, Stroke::release}}},
        {"Ctrl+Shift+\\ release", "\x1b[92;6:3u", {{HELD, Stroke::release}}},
        {"the legacy byte", "\x1c", {{HELD, Stroke::report}}},
        {"another key's repeat is a report", "\x1b[97;5:2u", {{C(1), Stroke::report}}},
        {"another key's release is dropped", "\x1b[97;5:3u", {}},
        {"a text key's release", "\x1b[97;1:3u", {}},
        {"F1's release", "\x1b[1;1:3P", {}},
        {"Ctrl+Pause release", "\x1b[57362;5:3u", {}},
        {"a run with a release in it", "\x1b[92;5u\x1b[92;5:2u\x1b[92;5:3ua",
         {{HELD, Stroke::report}, {HELD, Stroke::repeat}, {HELD, Stroke::release}, {C('a'), Stroke::report}}},
    };
    for (const auto& row : rows) {
        KeyDecoder decoder;
        std::vector<DecodedKey> out;
        decoder.feed(row.bytes, out);
        EXPECT_EQ(out, row.keys) << row.name;
        // The keys alone: no release.
        std::vector<PcKey> keys_only;
        KeyDecoder plain;
        plain.feed(row.bytes, keys_only);
        std::vector<PcKey> expected;
        for (const DecodedKey& k : row.keys)
            if (k.stroke != Stroke::release) expected.push_back(k.key);
        EXPECT_EQ(keys_only, expected) << row.name;
    }
}

TEST(KeyDecoder, Utf8ToCodePage437) {
    check_rows({
        {"é", "\xc3\xa9", {C(130)}},
        {"ü", "\xc3\xbc", {C(129)}},
        {"£", "\xc2\xa3", {C(156)}},
        {"§", "\xc2\xa7", {C(21)}},
        {"½", "\xc2\xbd", {C(171)}},
        {"☺", "\xe2\x98\xba", {C(1)}},
        {"♥", "\xe2\x99\xa5", {C(3)}},
        {"⌂", "\xe2\x8c\x82", {C(127)}},
        {"█", "\xe2\x96\x88", {C(219)}},
        // The later stage withholds these three; the decoder gives them.
        {"α", "\xce\xb1", {C(224)}},
        {"≡", "\xe2\x89\xa1", {C(240)}},
        {"²", "\xc2\xb2", {C(253)}},
        // xterm without modifyOtherKeys sends Alt+a as "á": it can only be
        // the character á. The program asks xterm for modifyOtherKeys.
        {"xterm legacy Alt+a", "\xc3\xa1", {C(160)}},
        {"no code page 437 form: €", "\xe2\x82\xac", {U}},
        {"no code page 437 form: emoji", "\xf0\x9f\x98\x80", {U}},
        {"C1 control", "\xc2\x9b", {U}},
        {"text between keys", "a\xc3\xa9" "b", {C('a'), C(130), C('b')}},
    });
}

TEST(KeyDecoder, InvalidUtf8IsOneUnknownKeyPerBadSequence) {
    check_rows({
        {"stray continuation byte", "\x80", {U}},
        {"two stray continuation bytes", "\x80\xbf", {U, U}},
        {"overlong 2-byte form of '/'", "\xc0\xaf", {U}},
        {"overlong 3-byte form", "\xe0\x80\xaf", {U}},
        {"overlong 4-byte form", "\xf0\x80\x80\xaf", {U}},
        {"UTF-16 surrogate", "\xed\xa0\x80", {U}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {U}},
        {"5-byte form", "\xf8\x88\x80\x80\x80", {U}},
        {"byte FF", "\xff", {U}},
        {"FE FF", "\xfe\xff", {U, U}},
        {"cut short by ASCII", "\xc3" "A", {U, C('A')}},
        {"3-byte form cut short by ASCII", "\xe2\x89" "A", {U, C('A')}},
        {"cut short by an escape sequence", "\xe2\x1b[A", {U, X(72)}},
        {"cut short by another lead byte", "\xe2\xc3\xa9", {U, C(130)}},
        {"good after bad", "\xc0\xaf\xc3\xa9", {U, C(130)}},
        {"unfinished at the end", "\xe2\x89", {U}},
    });
}

TEST(KeyDecoder, TerminalRepliesAreNoKeys) {
    check_rows({
        {"kitty flags reply", "\x1b[?1u", {}},
        {"kitty flags reply 31", "\x1b[?31u", {}},
        {"primary device attributes (xterm)", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {}},
        {"primary device attributes (kitty)", "\x1b[?62;c", {}},
        {"secondary device attributes", "\x1b[>1;4000;29c", {}},
        {"cursor position report", "\x1b[24;80R", {}},
        {"status report", "\x1b[0n", {}},
        {"mode report", "\x1b[?2026;2$y", {}},
        {"focus in", "\x1b[I", {}},
        {"focus out", "\x1b[O", {}},
        {"focus out, then a key", "\x1b[Oa", {C('a')}},
        {"SGR mouse report", "\x1b[<0;10;5M", {}},
        {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", {}},
        {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {}},
        {"DCS", "\x1bP1$r0m\x1b\\", {}},
        {"APC", "\x1b_Gi=1;OK\x1b\\", {}},
        {"reply between keys", "a\x1b[?1u" "b", {C('a'), C('b')}},
        {"query replies back to back", "\x1b[?0u\x1b[?62;c", {}},
    });
}

TEST(KeyDecoder, UnknownSequencesAreOneUnknownKeyEach) {
    check_rows({
        {"unknown ~ number", "\x1b[99~", {U}},
        {"unknown ~ number with modifier", "\x1b[99;5~", {U}},
        {"unknown CSI final", "\x1b[1;2x", {U}},
        {"CSI with an intermediate", "\x1b[2 q", {U}},
        {"arrow with a count", "\x1b[5A", {U}},
        {"unknown SS3 final", "\x1bOz", {U}},
        {"kitty code for a control character", "\x1b[1;5u", {U}},
        {"kitty code in the private use area", "\x1b[57345u", {U}},
        {"CSI u with no key", "\x1b[u", {U}},
        {"two unknown then a key", "\x1b[99~\x1b[98~a", {U, U, C('a')}},
        {"CSI cut by a control byte", "\x1b[1;5\r", {U, C(13)}},
        {"CSI cut by ESC", "\x1b[1;\x1b[A", {U, X(72)}},
        {"ESC [ then a control byte is Alt+[", "\x1b[\r", {X(26), C(13)}},
        {"empty OSC is Alt+] then the key", "\x1b]\x1b\\", {X(27), X(43)}},
        {"OSC cut by another sequence", "\x1b]0;x\x1b[A", {U, X(72)}},
    });
}

// ---------------------------------------------------------------------------
// The ESC timeout
// ---------------------------------------------------------------------------

TEST(KeyDecoder, HeldBytesWaitForExpire) {
    struct Case {
        const char* what;
        std::string bytes;
        Keys before_expire;
        Keys at_expire;
    };
    const Case cases[] = {
        {"lone ESC", "\x1b", {}, {C(27)}},
        {"ESC after a key", "a\x1b", {C('a')}, {C(27)}},
        {"ESC ESC", "\x1b\x1b", {}, {X(1)}},
        {"ESC [", "\x1b[", {}, {X(26)}},
        {"ESC ESC [", "\x1b\x1b[", {}, {X(26)}},
        {"ESC O", "\x1bO", {}, {X(24)}},
        {"ESC ]", "\x1b]", {}, {X(27)}},
        {"ESC P", "\x1bP", {}, {X(25)}},
        {"ESC _", "\x1b_", {}, {X(130)}},
        {"unfinished CSI", "\x1b[1;5", {}, {U}},
        {"unfinished kitty key", "\x1b[57362;", {}, {U}},
        {"unfinished SS3", "\x1bO1", {}, {U}},
        {"unfinished console F key", "\x1b[[", {}, {U}},
        {"unfinished OSC", "\x1b]0;title", {}, {U}},
        {"unfinished ST", "\x1b]0;title\x1b", {}, {U}},
        {"unfinished UTF-8", "\xe2\x89", {}, {U}},
        {"ESC then unfinished UTF-8", "\x1b\xe2\x89", {}, {U}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        Keys out;
        d.feed(c.bytes, out);
        EXPECT_EQ(describe(out), describe(c.before_expire));
        EXPECT_TRUE(d.pending());
        out.clear();
        d.expire(out);
        EXPECT_EQ(describe(out), describe(c.at_expire));
        EXPECT_FALSE(d.pending());
        // What follows is decoded afresh.
        out.clear();
        d.feed("[A", out);
        EXPECT_EQ(describe(out), describe({C('['), C('A')}));
    }
}

TEST(KeyDecoder, NothingHeldAfterCompleteKeys) {
    const std::string complete[] = {"a", "\x1b[A", "\x1bOP", "\xc3\xa9", "\x1b[?1u", "\x1b" "a", "\x1b]0;t\x07"};
    for (const auto& bytes : complete) {
        KeyDecoder d;
        Keys out;
        d.feed(bytes, out);
        EXPECT_FALSE(d.pending()) << hex(bytes);
        out.clear();
        d.expire(out);
        EXPECT_TRUE(out.empty()) << hex(bytes);
    }
}

TEST(KeyDecoder, EscThenKeyAfterTheTimeoutIsTwoKeys) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", out);
    d.expire(out);
    d.feed("a", out);
    EXPECT_EQ(describe(out), describe({C(27), C('a')}));
}

TEST(KeyDecoder, ExpireWithNothingHeldGivesNothing) {
    KeyDecoder d;
    Keys out;
    d.expire(out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(d.pending());
}

// The decoder keeps the timeout itself when it is told the times bytes came:
// what is held expires lone_esc_timeout after its last bytes, whether the
// reader wakes at that time or only with the next bytes.
TEST(KeyDecoder, TimedBytesExpireWhenTheirTimeHasPassed) {
    constexpr std::int64_t ms = 1'000'000;
    struct Event {
        std::int64_t at_ms;
        std::string bytes;
        bool wake = false;  // no bytes: the reader woke at this time
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        Keys expected;
        bool held_at_end;
    };
    const Case cases[] = {
        {"ESC then a within the timeout", {{0, "\x1b"}, {24, "a"}}, {X(30)}, false},
        {"ESC then a at the timeout", {{0, "\x1b"}, {25, "a"}}, {C(27), C('a')}, false},
        {"ESC then a, the reader woke late", {{0, "\x1b"}, {400, "a"}}, {C(27), C('a')}, false},
        {"a wake-up before the timeout", {{0, "\x1b"}, {24, "", true}}, {}, true},
        {"a wake-up at the timeout", {{0, "\x1b"}, {25, "", true}}, {C(27)}, false},
        {"the timeout counts from the last bytes", {{0, "\x1b"}, {20, "["}, {40, "A"}}, {X(72)}, false},
        {"held bytes expire before later ones", {{0, "\x1b[1;5"}, {30, "A"}}, {U, C('A')}, false},
        {"an empty read does not restart it", {{0, "\x1b"}, {20, ""}, {25, "a"}}, {C(27), C('a')}, false},
        {"nothing held: nothing to wait for", {{0, "a"}, {100, "", true}}, {C('a')}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        std::vector<DecodedKey> decoded;
        for (const auto& e : c.events) {
            if (e.wake) d.wait_until(e.at_ms * ms, decoded);
            else d.feed_at(e.bytes, e.at_ms * ms, decoded);
        }
        Keys out;
        for (const auto& k : decoded) out.push_back(k.key);
        EXPECT_EQ(describe(out), describe(c.expected));
        EXPECT_EQ(d.pending(), c.held_at_end);
        EXPECT_EQ(d.deadline().has_value(), c.held_at_end);
    }
}

TEST(KeyDecoder, DeadlineIsTheTimeoutAfterTheLastBytes) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    EXPECT_FALSE(d.deadline());
    d.feed_at("\x1b[", 1'000, out);
    const std::int64_t timeout_ns = std::chrono::nanoseconds(KeyDecoder::lone_esc_timeout).count();
    EXPECT_EQ(d.deadline(), 1'000 + timeout_ns);
    d.feed_at("1", 5'000, out);
    EXPECT_EQ(d.deadline(), 5'000 + timeout_ns);
    d.wait_until(5'000 + timeout_ns, out);
    EXPECT_FALSE(d.deadline());
}

// ---------------------------------------------------------------------------
// Garbage
// ---------------------------------------------------------------------------

TEST(KeyDecoder, OverlongSequencesAreGivenUp) {
    struct Case {
        const char* what;
        std::string start;
        char filler;
    };
    const Case cases[] = {
        {"OSC with no end", "\x1b]", 'x'},
        {"DCS with no end", "\x1bP", 'x'},
        {"CSI with endless parameters", "\x1b[", '1'},
        {"CSI with endless separators", "\x1b[1", ';'},
        {"SS3 with endless parameters", "\x1bO", '5'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        Keys out;
        d.feed(c.start + std::string(1000, c.filler), out);
        // Given up once, then the rest are plain characters.
        ASSERT_GE(out.size(), 700u);
        EXPECT_EQ(describe({out[0]}), describe({U}));
        for (std::size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], C(c.filler)) << i;
        EXPECT_FALSE(d.pending());
    }
}

TEST(KeyDecoder, RandomBytesNeverWedgeTheDecoder) {
    // Bytes that start and continue sequences, weighted to find the corners.
    const std::string alphabet =
        std::string("\x1b\x1b\x1b[[[O]P_\\;;:::?>$^@~uABCDHPRSZ0123456789\x07\x1c\x7f\r\n") +
        "\x80\xbf\xc3\xe2\xf0\xff" + std::string(1, '\0') + "a";
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> chunk(1, 40);

    for (int round = 0; round < 400; ++round) {
        KeyDecoder d;
        Keys out;
        std::size_t fed = 0;
        const int pieces = chunk(rng);
        for (int p = 0; p < pieces; ++p) {
            std::string bytes;
            const int n = chunk(rng);
            for (int i = 0; i < n; ++i) {
                bytes += (i % 7 == 3) ? static_cast<char>(any_byte(rng)) : alphabet[pick(rng)];
            }
            d.feed(bytes, out);
            fed += bytes.size();
            if (p % 5 == 4 && d.pending()) d.expire(out);
        }
        // Never more keys than bytes, and every key well formed.
        ASSERT_LE(out.size(), fed);
        for (const PcKey& k : out) {
            if (k.kind == PcKey::Kind::character) {
                ASSERT_NE(k.code, 0);
            }
            if (k.kind == PcKey::Kind::unknown || k.kind == PcKey::Kind::break_key) {
                ASSERT_EQ(k.code, 0);
            }
        }
        // Whatever is held is bounded: after a few hundred plain letters the
        // letters come out as letters.
        out.clear();
        d.feed(std::string(400, 'a'), out);
        d.expire(out);
        ASSERT_GE(out.size(), 100u);
        for (std::size_t i = out.size() - 100; i < out.size(); ++i) ASSERT_EQ(out[i], C('a'));
        EXPECT_FALSE(d.pending());
    }
}

// ---------------------------------------------------------------------------
// Code page 437
// ---------------------------------------------------------------------------

TEST(Cp437, KnownCharacters) {
    const std::pair<char32_t, int> known[] = {
        {U'☺', 1},   {U'☻', 2},   {U'♥', 3},   {U'♦', 4},   {U'♣', 5},   {U'♠', 6},   {U'•', 7},
        {U'◘', 8},   {U'○', 9},   {U'◙', 10},  {U'♂', 11},  {U'♀', 12},  {U'♪', 13},  {U'♫', 14},
        {U'☼', 15},  {U'►', 16},  {U'◄', 17},  {U'↕', 18},  {U'‼', 19},  {U'¶', 20},  {U'§', 21},
        {U'▬', 22},  {U'↨', 23},  {U'↑', 24},  {U'↓', 25},  {U'→', 26},  {U'←', 27},  {U'∟', 28},
        {U'↔', 29},  {U'▲', 30},  {U'▼', 31},  {U' ', 32},  {U'A', 65},  {U'~', 126}, {U'⌂', 127},
        {U'Ç', 128}, {U'ü', 129}, {U'é', 130}, {U'ÿ', 152}, {U'¢', 155}, {U'£', 156}, {U'₧', 158},
        {U'ƒ', 159}, {U'á', 160}, {U'ñ', 164}, {U'¿', 168}, {U'⌐', 169}, {U'½', 171}, {U'»', 175},
        {U'░', 176}, {U'│', 179}, {U'╡', 181}, {U'┐', 191}, {U'└', 192}, {U'┼', 197}, {U'╬', 206},
        {U'┘', 217}, {U'┌', 218}, {U'█', 219}, {U'▄', 220}, {U'▀', 223}, {U'α', 224}, {U'\u00DF', 225},
        {U'Γ', 226}, {U'π', 227}, {U'\u00B5', 230}, {U'\u03A9', 234}, {U'∞', 236}, {U'φ', 237}, {U'∩', 239},
        {U'≡', 240}, {U'±', 241}, {U'⌠', 244}, {U'÷', 246}, {U'≈', 247}, {U'°', 248}, {U'∙', 249},
        {U'·', 250}, {U'√', 251}, {U'ⁿ', 252}, {U'²', 253}, {U'■', 254}, {U'\u00A0', 255},
    };
    for (const auto& [unicode, code] : known) {
        EXPECT_EQ(cp437_from_unicode(unicode), std::optional<std::uint8_t>(code)) << std::hex << static_cast<std::uint32_t>(unicode);
        EXPECT_EQ(unicode_from_cp437(static_cast<std::uint8_t>(code)), unicode) << code;
    }
}

TEST(Cp437, EveryCodeRoundTrips) {
    // Each code has its own character: a slip in the table that gives two
    // codes one character fails here.
    for (int code = 1; code < 256; ++code) {
        const char32_t u = unicode_from_cp437(static_cast<std::uint8_t>(code));
        EXPECT_EQ(cp437_from_unicode(u), std::optional<std::uint8_t>(code)) << code;
    }
    EXPECT_EQ(unicode_from_cp437(0), U'\0');
}

TEST(Cp437, CharactersWithoutACode) {
    const char32_t none[] = {U'\0', U'\x01', U'\x1b', U'\x7f', U'\u0080', U'\u009b',
                             U'€',  U'Û',    U'\u00AD', U'😀', U'\uFFFD', U'\U0010FFFF'};
    for (char32_t c : none) EXPECT_EQ(cp437_from_unicode(c), std::nullopt) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(Cp437, LookAlikes) {
    const std::pair<char32_t, int> alike[] = {{U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}, {U'\u2211', 228}};
    for (const auto& [unicode, code] : alike) {
        EXPECT_EQ(cp437_from_unicode(unicode), std::optional<std::uint8_t>(code)) << std::hex << static_cast<std::uint32_t>(unicode);
    }
}

}  // namespace
}  // namespace glyphpad
