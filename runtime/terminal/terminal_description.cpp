#include "runtime/terminal/terminal_description.hpp"

#include <charconv>

namespace glyphpad {

namespace {

using keys::Key;
namespace mod = keys::mod;

struct NamedKey {
    const char* name;
    Key key;
    std::uint8_t mods;
};

constexpr NamedKey plain_capabilities[] = {
    {"kcbt", Key::tab, mod::shift},   {"kich1", Key::insert, mod::none}, {"kdch1", Key::del, mod::none},
    {"khome", Key::home, mod::none},  {"kend", Key::end, mod::none},     {"kpp", Key::page_up, mod::none},
    {"knp", Key::page_down, mod::none}, {"kcuu1", Key::up, mod::none},   {"kcud1", Key::down, mod::none},
    {"kcub1", Key::left, mod::none},  {"kcuf1", Key::right, mod::none},  {"kent", Key::kp_enter, mod::none},
    // The keypad's corners and middle, with Num Lock off.
    {"ka1", Key::kp_7, mod::none},    {"ka3", Key::kp_9, mod::none},     {"kb2", Key::kp_5, mod::none},
    {"kc1", Key::kp_1, mod::none},    {"kc3", Key::kp_3, mod::none},
    // Shifted forms with names of their own.
    {"kLFT", Key::left, mod::shift},  {"kRIT", Key::right, mod::shift},  {"kHOM", Key::home, mod::shift},
    {"kEND", Key::end, mod::shift},   {"kIC", Key::insert, mod::shift},  {"kDC", Key::del, mod::shift},
    {"kNXT", Key::page_down, mod::shift}, {"kPRV", Key::page_up, mod::shift},
};

// ncurses' extended names for modified keys: the name and an xterm modifier
// parameter, 2 to 8 (kUP5 is Ctrl+Up).
struct ModifiedName {
    const char* stem;
    Key key;
};
constexpr ModifiedName modified_capabilities[] = {
    {"kUP", Key::up},     {"kDN", Key::down},      {"kLFT", Key::left},    {"kRIT", Key::right},
    {"kHOM", Key::home},  {"kEND", Key::end},      {"kIC", Key::insert},   {"kDC", Key::del},
    {"kNXT", Key::page_down}, {"kPRV", Key::page_up},
};

constexpr Key function_keys[] = {Key::f1, Key::f2, Key::f3, Key::f4,  Key::f5,  Key::f6,
                                 Key::f7, Key::f8, Key::f9, Key::f10, Key::f11, Key::f12};

std::optional<keys::KeyWithMods> function_key(int n, KeyFamily family) {
    if (n < 1 || n > 63) return std::nullopt;
    if (family == KeyFamily::rxvt) {
        // F11 to F20 are Shift+F1 to Shift+F10; beyond, no PC key.
        if (n <= 10) return keys::KeyWithMods{function_keys[n - 1], mod::none};
        if (n <= 20) return keys::KeyWithMods{function_keys[n - 11], mod::shift};
        return keys::KeyWithMods{Key::other, mod::none};
    }
    // xterm: twelve keys per modifier combination.
    constexpr std::uint8_t per_dozen[] = {
        mod::none, mod::shift, mod::ctrl, mod::ctrl | mod::shift, mod::alt, mod::alt | mod::shift,
    };
    const int dozen = (n - 1) / 12;
    return keys::KeyWithMods{function_keys[(n - 1) % 12], per_dozen[dozen]};
}

}  // namespace

KeyFamily key_family(std::string_view term) {
    return term.starts_with("rxvt") || term.starts_with("linux") ? KeyFamily::rxvt : KeyFamily::xterm;
}

std::optional<keys::KeyWithMods> key_of_capability(std::string_view name, KeyFamily family) {
    if (name.starts_with("kf") && name.size() > 2) {
        int n = 0;
        const auto [end, error] = std::from_chars(name.data() + 2, name.data() + name.size(), n);
        if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
        return function_key(n, family);
    }
    for (const NamedKey& k : plain_capabilities) {
        if (name == k.name) return keys::KeyWithMods{k.key, k.mods};
    }
    for (const ModifiedName& m : modified_capabilities) {
        const std::string_view stem = m.stem;
        if (name.size() == stem.size() + 1 && name.starts_with(stem)) {
            const char digit = name.back();
            if (digit < '2' || digit > '8') return std::nullopt;
            return keys::KeyWithMods{m.key, keys::modifiers_from_parameter(static_cast<std::uint32_t>(digit - '0'))};
        }
    }
    return std::nullopt;
}

const std::vector<std::string>& key_capability_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int n = 1; n <= 63; ++n) all.push_back("kf" + std::to_string(n));
        for (const NamedKey& k : plain_capabilities) all.emplace_back(k.name);
        for (const ModifiedName& m : modified_capabilities) {
            for (char digit = '2'; digit <= '8'; ++digit) all.push_back(std::string(m.stem) + digit);
        }
        return all;
    }();
    return names;
}

std::vector<NamedSequence> sequences_unknown_to_the_tables(std::vector<NamedSequence> named) {
    std::vector<NamedSequence> unknown;
    std::vector<PcKey> keys;
    for (NamedSequence& n : named) {
        KeyDecoder tables;
        keys.clear();
        tables.feed(n.bytes, keys);
        tables.expire(keys);
        const bool known = !(keys.size() == 1 && keys[0] == PcKey::unknown_key());
        if (!known) unknown.push_back(std::move(n));
    }
    return unknown;
}

}  // namespace glyphpad
