// The terminal's bytes are read by a small recursive-descent recognizer. At
// each position one recognizer (escape sequences, control bytes, UTF-8) says
// whether the bytes there form a complete key, need more bytes, or are not
// its business; a complete sequence gives at most one key. The sequence's key
// and modifiers are then turned into what a PC keyboard gives by the tables in
// key_sequences.
//
// Choices worth knowing:
// - ESC followed by a key is that key with Alt (ESC a, ESC ESC [ A). A lone
//   ESC is the Esc key once expire() says nothing followed it. "ESC [",
//   "ESC O", "ESC ]", "ESC P" and "ESC _" left alone, or cut by a byte that
//   cannot continue them, are Alt with that character.
// - Any other unfinished sequence that expire() finds, or one cut short by a
//   foreign byte, is one unknown key; decoding goes on at the foreign byte.
// - Sequences longer than max_sequence_bytes are given up as one unknown key,
//   so no garbage makes the decoder hold more than that.
// - Super, Hyper and Meta have no PC key: a chord holding one of them is an
//   unknown key, whatever else is held.
// - Terminal reports are not keys and give nothing: every CSI sequence with a
//   parameter prefix (`CSI ? ... u` kitty flags, `CSI ? ... c` and
//   `CSI > ... c` device attributes, SGR mouse), cursor position reports that
//   cannot be F3 (`CSI row ; col R` with row above 1), `CSI ... n`,
//   `CSI ... $ y`, `CSI ... t`, focus reports `CSI I` / `CSI O`, and OSC,
//   DCS and APC strings.
// - `CSI 1 ; m R` is Ctrl/Shift/Alt+F3, never a cursor report: the program
//   does not ask for those.
// - Kitty's release events give nothing, but for Ctrl+\'s, which ends its
//   hold; press and repeat events give the key.
// - SS3 with a parameter (`ESC O 5 P`, `ESC O 1 ; 5 P`, sent by some older
//   terminals) takes the last parameter as the modifier.
#include "runtime/terminal/key_decoder.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/terminal/key_sequences.hpp"

namespace glyphpad {

namespace {

using keys::Key;
using keys::KeyEvent;
namespace mod = keys::mod;

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;

// Longest sequence held before it is given up as an unknown key.
constexpr std::size_t max_sequence_bytes = 256;

// What a recognized sequence stands for.
struct Token {
    enum class Type : std::uint8_t { nothing, key, unknown, keyboard_flags_reply, device_attributes_reply };
    Type type = Type::nothing;
    KeyEvent key{};
    // Kitty's event type, where it named one; else a report of a press or a repeat.
    keys::Stroke stroke = keys::Stroke::report;

    static Token nothing() { return {}; }
    static Token unknown() { return {Type::unknown, {}}; }
    static Token of(const KeyEvent& e) { return {Type::key, e}; }
    static Token reply(Type t) { return {t, {}}; }
};

// A recognizer's answer. `not_mine` never reaches the caller of recognize():
// the byte-level recognizers between them take every byte.
struct Step {
    enum class Match : std::uint8_t { complete, need_more, not_mine };
    Match match = Match::not_mine;
    std::size_t length = 0;
    Token token{};

    static Step complete(std::size_t n, Token t) { return {Match::complete, n, t}; }
    static Step need_more() { return {Match::need_more, 0, {}}; }
    static Step not_mine() { return {}; }
};

Token with_alt(Token t) {
    if (t.type == Token::Type::key) t.key.mods |= mod::alt;
    return t;
}

// A printable ASCII character or any other character typed as text.
KeyEvent text_key(char32_t c) {
    KeyEvent e;
    e.key = Key::text;
    e.ch = c;
    e.text = c;
    if (auto us = keys::us_key_for(c)) {
        e.ch = static_cast<unsigned char>(us->base);
        if (us->shifted) e.mods |= mod::shift;
    }
    return e;
}

// Alt with the character that introduced an escape sequence (ESC [ is Alt+[).
Token alt_character(unsigned char c) {
    return with_alt(Token::of(text_key(c)));
}

// ---------------------------------------------------------------------------
// CSI parameters: numbers separated by ';', each with ':' sub-parameters.
// ---------------------------------------------------------------------------

class Parameters {
public:
    static constexpr std::size_t max_fields = 8;
    static constexpr std::size_t max_subs = 8;

    // Parses the parameter bytes (digits, ';' and ':' only).
    explicit Parameters(std::string_view bytes) {
        if (bytes.empty()) return;
        fields_ = 1;
        std::size_t field = 0;
        std::size_t sub = 0;
        for (unsigned char c : bytes) {
            if (c >= '0' && c <= '9') {
                if (field < max_fields && sub < max_subs) {
                    auto& v = value_[field][sub];
                    const std::uint32_t prev = v ? *v : 0;
                    // Saturate: no key number comes near this.
                    v = prev > 0xFFFFFF ? prev : prev * 10 + (c - '0');
                }
            } else if (c == ';') {
                ++field;
                sub = 0;
                if (field < max_fields) fields_ = field + 1;
                else too_many_ = true;
            } else if (c == ':') {
                ++sub;
                if (sub >= max_subs) too_many_ = true;
            }
        }
    }

    std::size_t fields() const { return fields_; }
    bool too_many() const { return too_many_; }

    std::optional<std::uint32_t> get(std::size_t field, std::size_t sub = 0) const {
        if (field >= max_fields || sub >= max_subs) return std::nullopt;
        return value_[field][sub];
    }
    std::uint32_t get_or(std::size_t field, std::size_t sub, std::uint32_t fallback) const {
        auto v = get(field, sub);
        return v ? *v : fallback;
    }
    // Sub-parameters given in a field (the count up to the last one present).
    std::size_t subs_in(std::size_t field) const {
        if (field >= max_fields) return 0;
        std::size_t n = 0;
        for (std::size_t s = 0; s < max_subs; ++s) {
            if (value_[field][s]) n = s + 1;
        }
        return n;
    }

private:
    std::array<std::array<std::optional<std::uint32_t>, max_subs>, max_fields> value_{};
    std::size_t fields_ = 0;
    bool too_many_ = false;
};

// The modifiers of field 1 and its event type (sub-parameter 1): 1 press,
// 2 repeat, 3 release.
struct Modifiers {
    std::uint8_t mods;
    bool release;
    bool repeat;
};

Modifiers modifiers_of(const Parameters& p, std::size_t field) {
    const std::uint32_t event = p.get_or(field, 1, 1);
    return {keys::modifiers_from_parameter(p.get_or(field, 0, 1)), event == 3, event == 2};
}

// A key named by a number: kitty's `CSI number ... u` and xterm's
// modifyOtherKeys `CSI 27 ; m ; number ~`. For a character key, `shifted`
// is the character with Shift (kitty's alternate key), `base` the key's
// character on a US layout (kitty's base layout key) and `text` what it typed.
Token numbered_key(std::uint32_t number, std::uint8_t mods, char32_t shifted, char32_t base, char32_t text,
                   bool several) {
    KeyEvent e;
    const keys::KeyWithMods named = keys::kitty_key(number);
    e.key = named.key;
    e.mods = static_cast<std::uint8_t>(mods | named.mods);
    if (e.key != Key::text) return Token::of(e);

    const char32_t c = static_cast<char32_t>(number);
    e.ch = c;
    if (auto us = keys::us_key_for(c)) {
        // xterm names the key by its shifted character ('A', '!').
        e.ch = static_cast<unsigned char>(us->base);
        if (us->shifted) e.text = c;
    } else if (base != 0 && (mods & (mod::ctrl | mod::alt))) {
        // Another layout: Ctrl and Alt go by the key's place on a US keyboard.
        if (auto us_base = keys::us_key_for(base); us_base && !us_base->shifted) {
            e.ch = static_cast<unsigned char>(us_base->base);
        }
    }
    if (shifted != 0 && (mods & mod::shift)) e.text = shifted;
    if (text != 0) e.text = text;
    e.text_is_several = several;
    return Token::of(e);
}

// `CSI code[:shifted[:base]] ; mods[:event] ; text[:text...] u`.
Token kitty_u(const Parameters& p) {
    auto code = p.get(0);
    if (!code || p.fields() > 3) return Token::unknown();
    const Modifiers m = modifiers_of(p, 1);
    const std::size_t text_count = p.fields() >= 3 ? p.subs_in(2) : 0;
    const char32_t text = text_count >= 1 ? p.get_or(2, 0, 0) : 0;
    Token t = numbered_key(*code, m.mods, p.get_or(0, 1, 0), p.get_or(0, 2, 0), text, text_count > 1);
    // A press with no event type may also be a repeat: kitty names repeats
    // and releases only where asked to.
    if (m.release) t.stroke = keys::Stroke::release;
    if (m.repeat) t.stroke = keys::Stroke::repeat;
    return t;
}

Token keyed(Key key, std::uint8_t mods) {
    KeyEvent e;
    e.key = key;
    e.mods = mods;
    return Token::of(e);
}

// The key of a complete CSI sequence.
Token csi_key(unsigned char marker, std::string_view param_bytes, unsigned char intermediate,
              unsigned char final_byte) {
    // Keys never carry a parameter prefix: these are terminal reports. Two
    // of them answer the queries sent at start.
    if (marker != 0) {
        if (marker == '?' && intermediate == 0 && final_byte == 'u')
            return Token::reply(Token::Type::keyboard_flags_reply);
        if (marker == '?' && intermediate == 0 && final_byte == 'c')
            return Token::reply(Token::Type::device_attributes_reply);
        return Token::nothing();
    }
    const Parameters p(param_bytes);
    if (p.too_many()) return Token::unknown();

    if (intermediate != 0) {
        if (intermediate == '$' && final_byte == 'y') return Token::nothing();  // mode report
        return Token::unknown();
    }

    switch (final_byte) {
        case 'u': return kitty_u(p);
        case '~': {
            const auto number = p.get(0);
            if (!number) return Token::unknown();
            if (*number == 27 && p.fields() == 3) {
                // xterm modifyOtherKeys: CSI 27 ; m ; character ~
                const Modifiers m = modifiers_of(p, 1);
                if (m.release) return Token::nothing();
                const auto code = p.get(2);
                if (!code) return Token::unknown();
                return numbered_key(*code, m.mods, 0, 0, 0, false);
            }
            const auto k = keys::tilde_key(*number);
            if (!k || p.fields() > 2) return Token::unknown();
            const Modifiers m = modifiers_of(p, 1);
            if (m.release) return Token::nothing();
            return keyed(k->key, k->mods | m.mods);
        }
        case '$':
        case '^':
        case '@': {
            // rxvt: CSI number $ (Shift), ^ (Ctrl), @ (Ctrl+Shift).
            const auto number = p.get(0);
            const auto k = number ? keys::tilde_key(*number) : std::nullopt;
            if (!k || p.fields() != 1) return Token::unknown();
            return keyed(k->key, k->mods | *keys::rxvt_suffix_modifiers(static_cast<char>(final_byte)));
        }
        case 'n':  // status reports
        case 't':  // window reports
            return Token::nothing();
        case 'I':  // focus in / out
        case 'O':
            if (p.fields() == 0) return Token::nothing();
            return Token::unknown();
        default: break;
    }

    const auto k = keys::csi_final_key(static_cast<char>(final_byte));
    if (!k) return Token::unknown();
    const std::uint32_t first = p.get_or(0, 0, 1);
    if (final_byte == 'R' && (first > 1 || p.fields() > 2)) return Token::nothing();  // cursor report
    if (first != 1 || p.fields() > 2 || p.subs_in(0) > 1) return Token::unknown();
    const Modifiers m = modifiers_of(p, 1);
    if (m.release) return Token::nothing();
    return keyed(k->key, k->mods | m.mods);
}

// ---------------------------------------------------------------------------
// The recognizers. Each looks at s from position i. `at_end`: no more bytes
// are coming for now (expire()), so what is there must be taken as it stands.
// ---------------------------------------------------------------------------

Step recognize(std::string_view s, std::size_t i, bool at_end, bool alt_prefix_allowed);

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

Step recognize_utf8(std::string_view s, std::size_t i, bool at_end) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return Step::not_mine();
    // A stray continuation byte, or a byte that starts nothing.
    if (lead < 0xC0 || lead >= 0xFE) return Step::complete(1, Token::unknown());

    // The length the lead byte announces (5 and 6 byte forms are read whole
    // so that each is one bad sequence), and its payload bits.
    std::size_t length = 2;
    while (length < 6 && (lead & (0x80u >> length)) != 0) ++length;
    char32_t value = lead & (0x7Fu >> length);

    for (std::size_t k = 1; k < length; ++k) {
        if (i + k == s.size()) return at_end ? Step::complete(k, Token::unknown()) : Step::need_more();
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        // Cut short: the bytes so far are one bad sequence; go on at c.
        if (!is_continuation(c)) return Step::complete(k, Token::unknown());
        value = (value << 6) | (c & 0x3Fu);
    }

    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = length <= 4 && value >= least[length] && value <= 0x10FFFF &&
                       !(value >= 0xD800 && value <= 0xDFFF);
    if (!valid) return Step::complete(length, Token::unknown());
    return Step::complete(length, Token::of(text_key(value)));
}

// A control byte: the key chord that sends it.
Step recognize_control(std::string_view s, std::size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b != 0x7F) return Step::not_mine();
    return Step::complete(1, Token::of(keys::control_byte_key(b)));
}

// A printable ASCII character.
Step recognize_ascii(std::string_view s, std::size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b >= 0x7F) return Step::not_mine();
    return Step::complete(1, Token::of(text_key(b)));
}

// One key that is not an escape sequence.
Step recognize_plain(std::string_view s, std::size_t i, bool at_end) {
    if (Step st = recognize_control(s, i); st.match != Step::Match::not_mine) return st;
    if (Step st = recognize_ascii(s, i); st.match != Step::Match::not_mine) return st;
    return recognize_utf8(s, i, at_end);
}

// ESC [ ... final. i is at the ESC.
Step recognize_csi(std::string_view s, std::size_t i, bool at_end) {
    const std::size_t start = i + 2;
    std::size_t j = start;
    unsigned char marker = 0;
    unsigned char intermediate = 0;
    bool params_plain = true;  // digits only, no prefix: rxvt's `$` may end it
    bool malformed = false;

    // Taken as it stands: "ESC [" alone is Alt+[, a longer start is unknown.
    auto cut = [&](std::size_t at) {
        if (at == start) return Step::complete(2, alt_character('['));
        return Step::complete(at - i, Token::unknown());
    };

    for (; j < s.size(); ++j) {
        if (j - i >= max_sequence_bytes) return Step::complete(j - i, Token::unknown());
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if (c >= 0x30 && c <= 0x3F) {
            if (intermediate != 0) malformed = true;
            if (c >= 0x3C) {
                if (j == start) marker = c;
                else malformed = true;
            }
            if (c == ';' || c == ':' || c >= 0x3C) params_plain = false;
            continue;
        }
        if (c >= 0x20 && c <= 0x2F) {
            // rxvt's Shift keys end in `$`: CSI 2 $.
            if (c == '$' && intermediate == 0 && params_plain && j > start) {
                return Step::complete(j + 1 - i, csi_key(0, s.substr(start, j - start), 0, c));
            }
            intermediate = intermediate == 0 ? c : 0xFF;
            continue;
        }
        if (c >= 0x40 && c <= 0x7E) {
            if (c == '[' && j == start) {
                // Linux console: CSI [ A to CSI [ E.
                if (j + 1 == s.size()) return at_end ? Step::complete(3, Token::unknown()) : Step::need_more();
                const auto k = keys::linux_console_key(s[j + 1]);
                if (!k) return Step::complete(3, Token::unknown());
                return Step::complete(4, keyed(*k, mod::none));
            }
            if (c == 'O' && j == start) {
                // qterminal sends the keypad's 5 as CSI O E: its SS3 E behind
                // a stray '['. Alone, CSI O is a focus report.
                if (j + 1 == s.size() && !at_end) return Step::need_more();
                if (j + 1 < s.size() && s[j + 1] == 'E') {
                    const auto k = keys::ss3_final_key('E');
                    return Step::complete(4, keyed(k->key, k->mods));
                }
            }
            if (malformed || intermediate == 0xFF) return Step::complete(j + 1 - i, Token::unknown());
            const std::size_t param_start = marker != 0 ? start + 1 : start;
            std::size_t param_end = param_start;
            while (param_end < j && static_cast<unsigned char>(s[param_end]) >= 0x30 &&
                   static_cast<unsigned char>(s[param_end]) <= 0x3F) {
                ++param_end;
            }
            return Step::complete(j + 1 - i,
                                  csi_key(marker, s.substr(param_start, param_end - param_start),
                                          intermediate, c));
        }
        return cut(j);  // a byte that cannot be in a CSI sequence
    }
    return at_end ? cut(j) : Step::need_more();
}

// ESC O [digits [; digits]] final. i is at the ESC.
Step recognize_ss3(std::string_view s, std::size_t i, bool at_end) {
    const std::size_t start = i + 2;
    auto cut = [&](std::size_t at) {
        if (at == start) return Step::complete(2, alt_character('O'));
        return Step::complete(at - i, Token::unknown());
    };
    for (std::size_t j = start; j < s.size(); ++j) {
        if (j - i >= max_sequence_bytes) return Step::complete(j - i, Token::unknown());
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if ((c >= '0' && c <= '9') || c == ';') continue;
        if (c >= 0x40 && c <= 0x7E) {
            const auto k = keys::ss3_final_key(static_cast<char>(c));
            const Parameters p(s.substr(start, j - start));
            if (!k || p.too_many() || p.fields() > 2) return Step::complete(j + 1 - i, Token::unknown());
            std::uint8_t mods = k->mods;
            if (p.fields() > 0) mods |= keys::modifiers_from_parameter(p.get_or(p.fields() - 1, 0, 1));
            return Step::complete(j + 1 - i, keyed(k->key, mods));
        }
        return cut(j);
    }
    return at_end ? cut(s.size()) : Step::need_more();
}

// OSC (ESC ]), DCS (ESC P) and APC (ESC _) strings, ended by BEL or ESC \.
// They are terminal reports: nothing.
Step recognize_string(std::string_view s, std::size_t i, bool at_end) {
    const std::size_t start = i + 2;
    const unsigned char introducer = static_cast<unsigned char>(s[i + 1]);
    auto cut = [&](std::size_t at) {
        if (at == start) return Step::complete(2, alt_character(introducer));
        return Step::complete(at - i, Token::unknown());
    };
    for (std::size_t j = start; j < s.size(); ++j) {
        if (j - i >= max_sequence_bytes) return Step::complete(j - i, Token::unknown());
        const unsigned char c = static_cast<unsigned char>(s[j]);
        // An empty string is more likely Alt+] (P, _) and another key.
        if ((c == BEL || c == ESC) && j == start) return cut(j);
        if (c == BEL) return Step::complete(j + 1 - i, Token::nothing());
        if (c == ESC) {
            if (j + 1 == s.size()) return at_end ? cut(j + 1) : Step::need_more();
            if (s[j + 1] == '\\') return Step::complete(j + 2 - i, Token::nothing());
            return cut(j);  // another sequence starts: this string was cut off
        }
    }
    return at_end ? cut(s.size()) : Step::need_more();
}

// ESC and what follows. i is at the ESC.
Step recognize_escape(std::string_view s, std::size_t i, bool at_end, bool alt_prefix_allowed) {
    if (static_cast<unsigned char>(s[i]) != ESC) return Step::not_mine();
    if (i + 1 == s.size()) {
        return at_end ? Step::complete(1, Token::of(keys::control_byte_key(ESC))) : Step::need_more();
    }
    const unsigned char next = static_cast<unsigned char>(s[i + 1]);
    switch (next) {
        case '[': return recognize_csi(s, i, at_end);
        case 'O': return recognize_ss3(s, i, at_end);
        case ']':
        case 'P':
        case '_': return recognize_string(s, i, at_end);
        default: break;
    }
    if (next == ESC && !alt_prefix_allowed) {
        // ESC ESC ESC: the first two are Alt+Esc, the third starts afresh.
        return Step::complete(1, Token::of(keys::control_byte_key(ESC)));
    }
    // ESC as the Alt prefix: Alt with the key that follows.
    Step inner = recognize(s, i + 1, at_end, false);
    if (inner.match != Step::Match::complete) return inner;
    return Step::complete(inner.length + 1, with_alt(inner.token));
}

Step recognize(std::string_view s, std::size_t i, bool at_end, bool alt_prefix_allowed) {
    if (Step st = recognize_escape(s, i, at_end, alt_prefix_allowed); st.match != Step::Match::not_mine) {
        return st;
    }
    return recognize_plain(s, i, at_end);
}

// The named sequence that the bytes at i start with, if any: its length.
std::size_t named_sequence_at(std::string_view s, std::size_t i, const std::vector<NamedSequence>& named,
                              keys::KeyWithMods& key) {
    for (const NamedSequence& n : named) {
        if (!n.bytes.empty() && s.substr(i).starts_with(n.bytes)) {
            key = n.key;
            return n.bytes.size();
        }
    }
    return 0;
}

}  // namespace

// Decodes what is held, leaving only an unfinished sequence (or nothing
// when at_end).
void KeyDecoder::decode_held(bool at_end, std::vector<DecodedKey>& out) {
    const std::string_view s = held_;
    std::size_t pos = 0;
    while (pos < s.size()) {
        Step step = recognize(s, pos, at_end, true);
        if (step.match != Step::Match::complete) break;
        if (step.token.type == Token::Type::unknown && extra_ != nullptr) {
            keys::KeyWithMods named{};
            if (const std::size_t length = named_sequence_at(s, pos, *extra_, named))
                step = Step::complete(length, keyed(named.key, named.mods));
        }
        switch (step.token.type) {
            case Token::Type::nothing: break;
            case Token::Type::keyboard_flags_reply: replies_.keyboard_flags = true; break;
            case Token::Type::device_attributes_reply: replies_.device_attributes = true; break;
            case Token::Type::unknown: out.push_back({PcKey::unknown_key(), keys::Stroke::report}); break;
            case Token::Type::key: {
                const auto key = keys::pc_key_for(step.token.key);
                if (!key) break;
                // Only the hold of Ctrl+\ cares how a key was struck: every
                // other key's release is dropped, its repeats are reports.
                const bool stop_key = key->kind == PcKey::Kind::held_stop;
                if (step.token.stroke == keys::Stroke::release && !stop_key) break;
                out.push_back({*key, stop_key ? step.token.stroke : keys::Stroke::report});
                break;
            }
        }
        pos += step.length;
    }
    held_.erase(0, pos);
}

namespace {

void keys_of(const std::vector<DecodedKey>& decoded, std::vector<PcKey>& out) {
    for (const DecodedKey& d : decoded)
        if (d.stroke != keys::Stroke::release) out.push_back(d.key);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<DecodedKey>& out) {
    held_.append(bytes);
    decode_held(false, out);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<PcKey>& out) {
    std::vector<DecodedKey> decoded;
    feed(bytes, decoded);
    keys_of(decoded, out);
}

bool KeyDecoder::pending() const {
    return !held_.empty();
}

void KeyDecoder::expire(std::vector<DecodedKey>& out) {
    decode_held(true, out);
}

void KeyDecoder::expire(std::vector<PcKey>& out) {
    std::vector<DecodedKey> decoded;
    expire(decoded);
    keys_of(decoded, out);
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (held_.empty()) return std::nullopt;
    return last_bytes_ns_ + std::chrono::nanoseconds(lone_esc_timeout).count();
}

void KeyDecoder::wait_until(std::int64_t now_ns, std::vector<DecodedKey>& out) {
    if (const auto due = deadline(); due && now_ns >= *due) expire(out);
}

void KeyDecoder::feed_at(std::string_view bytes, std::int64_t now_ns, std::vector<DecodedKey>& out) {
    wait_until(now_ns, out);
    if (bytes.empty()) return;
    last_bytes_ns_ = now_ns;
    feed(bytes, out);
}

}  // namespace glyphpad
