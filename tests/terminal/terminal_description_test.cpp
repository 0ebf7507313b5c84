// The terminal's own description of its keys: what each key capability names
// on a PC keyboard, the sequences taken from it, and the answers to the
// start-up queries, which are never keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/terminal_description.hpp"
#include "tests/terminal/key_description.hpp"

namespace glyphpad {
namespace {

using keys::Key;
namespace mod = keys::mod;

struct CapabilityCase {
    const char* name;
    KeyFamily family;
    std::optional<keys::KeyWithMods> expected;
};

TEST(KeyCapabilities, NameTheirPcKeyByFamily) {
    const CapabilityCase cases[] = {
        {"kf1", KeyFamily::xterm, keys::KeyWithMods{Key::f1, mod::none}},
        {"kf12", KeyFamily::xterm, keys::KeyWithMods{Key::f12, mod::none}},
        // xterm: a dozen per modifier combination.
        {"kf13", KeyFamily::xterm, keys::KeyWithMods{Key::f1, mod::shift}},
        {"kf25", KeyFamily::xterm, keys::KeyWithMods{Key::f1, mod::ctrl}},
        {"kf48", KeyFamily::xterm, keys::KeyWithMods{Key::f12, mod::ctrl | mod::shift}},
        {"kf49", KeyFamily::xterm, keys::KeyWithMods{Key::f1, mod::alt}},
        {"kf63", KeyFamily::xterm, keys::KeyWithMods{Key::f3, mod::alt | mod::shift}},
        // rxvt and the Linux console: F11 to F20 are Shift+F1 to Shift+F10.
        {"kf10", KeyFamily::rxvt, keys::KeyWithMods{Key::f10, mod::none}},
        {"kf11", KeyFamily::rxvt, keys::KeyWithMods{Key::f1, mod::shift}},
        {"kf20", KeyFamily::rxvt, keys::KeyWithMods{Key::f10, mod::shift}},
        {"kf21", KeyFamily::rxvt, keys::KeyWithMods{Key::other, mod::none}},
        {"kcbt", KeyFamily::xterm, keys::KeyWithMods{Key::tab, mod::shift}},
        {"kich1", KeyFamily::xterm, keys::KeyWithMods{Key::insert, mod::none}},
        {"kdch1", KeyFamily::rxvt, keys::KeyWithMods{Key::del, mod::none}},
        {"knp", KeyFamily::xterm, keys::KeyWithMods{Key::page_down, mod::none}},
        {"kb2", KeyFamily::xterm, keys::KeyWithMods{Key::kp_5, mod::none}},
        {"kHOM", KeyFamily::xterm, keys::KeyWithMods{Key::home, mod::shift}},
        {"kUP5", KeyFamily::xterm, keys::KeyWithMods{Key::up, mod::ctrl}},
        {"kDC3", KeyFamily::xterm, keys::KeyWithMods{Key::del, mod::alt}},
        {"kEND7", KeyFamily::xterm, keys::KeyWithMods{Key::end, mod::ctrl | mod::alt}},
        // Not keys, or no such capability.
        {"kf0", KeyFamily::xterm, std::nullopt},
        {"kf64", KeyFamily::xterm, std::nullopt},
        {"kf1x", KeyFamily::xterm, std::nullopt},
        {"kUP9", KeyFamily::xterm, std::nullopt},
        {"smkx", KeyFamily::xterm, std::nullopt},
    };
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<keys::KeyWithMods> got = key_of_capability(c.name, c.family);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(static_cast<int>(got->key), static_cast<int>(c.expected->key));
        EXPECT_EQ(got->mods, c.expected->mods);
    }
    EXPECT_EQ(key_family("rxvt-unicode-256color"), KeyFamily::rxvt);
    EXPECT_EQ(key_family("linux"), KeyFamily::rxvt);
    EXPECT_EQ(key_family("xterm-256color"), KeyFamily::xterm);
}

TEST(TerminalKeys, TheEntryAddsWhatTheTablesDoNotKnowAndNeverOverrulesThem) {
    std::vector<NamedSequence> named = {
        {"\x1b[99~", {Key::f5, mod::shift}},   // unknown to the tables
        {"\x1b[3~", {Key::f1, mod::none}},     // the tables' Delete
        {"\x1bOw", {Key::f2, mod::none}},      // the tables' keypad 7
    };
    const std::vector<NamedSequence> extra = sequences_unknown_to_the_tables(named);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].bytes, "\x1b[99~");

    KeyDecoder decoder(&extra);
    std::vector<PcKey> keys;
    decoder.feed("\x1b[99~\x1b[3~\x1b[98~", keys);
    decoder.expire(keys);
    EXPECT_EQ(testing::describe(keys), testing::describe({PcKey::extended(88), PcKey::extended(83), PcKey::unknown_key()}));
}

TEST(TerminalReplies, AreNotedAndNeverKeysAndKeysAroundThemStay) {
    struct ReplyCase {
        const char* what;
        std::vector<std::string> pieces;
        bool keyboard_flags;
        bool device_attributes;
        std::vector<PcKey> keys;
    };
    const ReplyCase cases[] = {
        {"kitty", {"\x1b[?0u\x1b[?62;22c"}, true, true, {}},
        {"xterm", {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}, false, true, {}},
        {"split, with keys", {"a\x1b[?1", "u\x1b[?6", "2;c", "b"}, true, true, {PcKey::character('a'), PcKey::character('b')}},
        {"nothing yet", {"x"}, false, false, {PcKey::character('x')}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder decoder;
        std::vector<PcKey> keys;
        for (const std::string& piece : c.pieces) decoder.feed(piece, keys);
        decoder.expire(keys);
        EXPECT_EQ(decoder.replies().keyboard_flags, c.keyboard_flags);
        EXPECT_EQ(decoder.replies().device_attributes, c.device_attributes);
        EXPECT_EQ(testing::describe(keys), testing::describe(c.keys));
    }
}

}  // namespace
}  // namespace glyphpad
