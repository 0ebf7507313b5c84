// Writes the fuzzers' seed corpora.
//
//   make_seeds keys OUTDIR TSV...   the key decoder's seeds, from every TSV
//                                   of captured terminal bytes that exists
//   make_seeds records OUTDIR       the record reader's seeds, from the
//                                   embedded glyph records
//   make_seeds console OUTDIR       the console keyboard's seeds: keys and
//                                   chords, the PC's scan code prefixes, long
//                                   key numbers, Ctrl+\ held
//   make_seeds dom OUTDIR MAP TEST  the DOM key map's: every code its table
//                                   (MAP, its source) names, its test cases
//                                   (TEST), Ctrl+\ held
//   make_seeds sdl OUTDIR TEST      the SDL key map's: every scancode, the
//                                   texts of its test cases, Ctrl+\ held
//
// The TSV has a header line; its column bytes_hex holds the bytes one key
// chord sent, in hexadecimal separated by spaces, "|" where the terminal
// paused; "(none)" and "(n/a)" rows sent nothing. Each chord becomes seeds
// fed in as few reads as possible and byte by byte, with the timeout
// wherever the terminal paused; runs of chords from one terminal and mode
// become seeds of keys typed one after another. Keys at the times the
// decoder and the stop key's hold turn on are added to them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "glyphs/glyph_records.hpp"

namespace fs = std::filesystem;

namespace {

class SeedWriter {
public:
    explicit SeedWriter(fs::path dir) : dir_(std::move(dir)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    void add(const std::string& seed) {
        if (seed.empty() || !seen_.insert(seed).second) return;
        char name[32];
        std::snprintf(name, sizeof name, "seed-%05zu", seen_.size());
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
        if (!out) throw std::runtime_error("cannot write " + (dir_ / name).string());
    }

    std::size_t count() const { return seen_.size(); }

private:
    fs::path dir_;
    std::set<std::string> seen_;
};

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

// "1b 5b | 41" -> {"\x1b[", "A"}; false when the field holds no bytes.
bool parse_bursts(const std::string& field, std::vector<std::string>& bursts) {
    bursts.assign(1, std::string());
    std::istringstream in(field);
    std::string token;
    bool any = false;
    while (in >> token) {
        if (token == "|") {
            bursts.emplace_back();
            continue;
        }
        if (token.size() != 2 || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        bursts.back() += static_cast<char>(std::stoi(token, nullptr, 16));
        any = true;
    }
    std::erase_if(bursts, [](const std::string& b) { return b.empty(); });
    return any;
}

// Sequences worth starting from whatever the captures hold.
const std::vector<std::vector<std::string>> built_in_keys = {
    {"\x1b"},
    {"\x1b", "\x1b"},
    {"\x1b\x1b"},
    {"\x1b\x1b\x1b"},
    {"\x1b["},
    {"\x1b", "[A"},
    {"\x1bO"},
    {"\x1b]"},
    {"\x1bP"},
    {"\x1b_"},
    {"\x1b[A"},
    {"\x1b[1;5H"},
    {"\x1b[57362;5u"},
    {"\x1b[92;5u"},
    {"\x1b[27;5;92~"},
    {"\x1b[?1u\x1b[?64;1c"},
    {"\x1b]11;rgb:0000/0000/0000\x07"},
    {"\x1bP1$r0m\x1b\\"},
    {"\x1c"},
    {"\x03\x1a\x13\x11"},
    {"\xc3\xa1"},
    {"\xc3", "\xa1"},
    {"\xe2\x82\xac"},
    {"\xf0\x9f\x98\x80"},
    {std::string(1, '\0')},
    {"\x7f\x08\x0d\x09"},
};

// The same reads `count` times, `gap_ms` apart (the first at once).
std::vector<glyphpad::fuzz::TimedRead> every(std::int64_t gap_ms, int count, const std::string& bytes) {
    std::vector<glyphpad::fuzz::TimedRead> reads;
    for (int i = 0; i < count; ++i) reads.push_back({bytes, i == 0 ? 0 : gap_ms});
    return reads;
}

// Keys at the times that matter: the lone ESC's timeout on either side, and
// Ctrl+\ reported or pressed and repeated across its two seconds.
std::vector<std::vector<glyphpad::fuzz::TimedRead>> timed_keys() {
    std::vector<std::vector<glyphpad::fuzz::TimedRead>> all;
    for (std::int64_t ms : {24, 25, 26}) all.push_back({{"\x1b"}, {"a", ms}});
    all.push_back({{"\x1b["}, {"1;5", 20}, {"A", 20}});
    all.push_back(every(100, 22, "\x1c"));               // a terminal's reports of a held Ctrl+\, 2.1 s
    auto first_late = every(300, 6, "\x1c");
    first_late.insert(first_late.begin() + 1, {"\x1c", 1000});
    all.push_back(first_late);                          // its first repeat a second after the press
    all.push_back(every(325, 8, "\x1c"));               // reports too far apart to be a hold
    auto kitty = every(100, 22, "\x1b[92;5:2u");
    kitty.front().bytes = "\x1b[92;5u";
    kitty.push_back({"\x1b[92;5:3u", 50});
    all.push_back(kitty);                               // kitty's press, repeats and release
    auto palm = every(100, 22, "\x1c");
    palm[10].bytes += "a";
    all.push_back(palm);                                // another key amid the reports
    all.push_back({{"\x1b[57362;5u"}, {"\x1b[57362;5:2u", 500}});  // Ctrl+Pause, and its repeat
    return all;
}

// The rows of one table of captured terminal bytes: its seeds, and its
// chords typed one after another, per terminal and mode, in `streams`.
std::size_t add_table_seeds(const fs::path& table, SeedWriter& seeds,
                            std::map<std::string, std::vector<std::string>>& streams);

int make_key_seeds(const fs::path& dir, const std::vector<fs::path>& tables) {
    SeedWriter seeds(dir);
    for (const auto& bursts : built_in_keys) {
        seeds.add(glyphpad::fuzz::make_decoder_input(bursts, 0));
        seeds.add(glyphpad::fuzz::make_decoder_input(bursts, 1));
    }
    for (const auto& reads : timed_keys()) seeds.add(glyphpad::fuzz::make_timed_decoder_input(reads));
    // The sequences the target's terminal description names, whole and cut.
    for (const std::vector<std::string>& bursts :
         std::vector<std::vector<std::string>>{{"\x1b[99~"}, {"\x1b[[F"}, {"\x1b[E"}, {"\x1bOl"}, {"\x1b[3"},
                                               {"\x1b[3x"}, {"\x1b[11^"}, {"\x8f"}, {"\x1b[99", "~"}}) {
        for (std::size_t read_size : {0, 1}) {
            std::string seed = glyphpad::fuzz::make_decoder_input(bursts, read_size);
            seed[0] = static_cast<char>(seed[0] | glyphpad::fuzz::named_sequences_flag);
            seeds.add(seed);
        }
    }

    std::map<std::string, std::vector<std::string>> streams;
    std::size_t rows = 0;
    std::size_t read_tables = 0;
    for (const fs::path& table : tables) {
        if (!fs::is_regular_file(table)) continue;
        rows += add_table_seeds(table, seeds, streams);
        ++read_tables;
    }
    if (read_tables == 0) std::cerr << "make_seeds: no table of terminal key bytes found; only the built-in key seeds\n";
    for (const auto& [name, bursts] : streams) {
        // Runs of 8 chords: each with the timeout after it, and all in one read.
        for (std::size_t from = 0; from < bursts.size(); from += 8) {
            const std::vector<std::string> part(bursts.begin() + static_cast<std::ptrdiff_t>(from),
                                                bursts.begin() + static_cast<std::ptrdiff_t>(std::min(from + 8, bursts.size())));
            std::string together;
            for (const auto& b : part) together += b;
            seeds.add(glyphpad::fuzz::make_decoder_input(part, 0));
            seeds.add(glyphpad::fuzz::make_decoder_input({together}, 0));
        }
    }
    std::cout << seeds.count() << " key decoder seeds from " << rows << " chords in " << read_tables
              << " tables\n";
    return 0;
}

std::size_t add_table_seeds(const fs::path& table, SeedWriter& seeds,
                            std::map<std::string, std::vector<std::string>>& streams) {
    std::ifstream in(table);
    std::string line;
    if (!std::getline(in, line)) throw std::runtime_error(table.string() + " is empty");
    const std::vector<std::string> header = split(line, '\t');
    std::size_t bytes_column = header.size();
    std::size_t terminal_column = header.size();
    std::size_t mode_column = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == "bytes_hex") bytes_column = i;
        if (header[i] == "terminal") terminal_column = i;
        if (header[i] == "mode") mode_column = i;
    }
    if (bytes_column == header.size()) throw std::runtime_error(table.string() + " has no bytes_hex column");

    std::size_t rows = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> fields = split(line, '\t');
        if (fields.size() <= bytes_column) continue;
        const std::string& hex = fields[bytes_column];
        if (hex == "(none)" || hex == "(n/a)") continue;
        std::vector<std::string> bursts;
        if (!parse_bursts(hex, bursts)) continue;
        ++rows;
        seeds.add(glyphpad::fuzz::make_decoder_input(bursts, 0));
        seeds.add(glyphpad::fuzz::make_decoder_input(bursts, 1));

        std::string stream_name;
        if (terminal_column < fields.size()) stream_name += fields[terminal_column];
        stream_name += '\t';
        if (mode_column < fields.size()) stream_name += fields[mode_column];
        auto& stream = streams[stream_name];
        for (auto& b : bursts) stream.push_back(std::move(b));
    }
    return rows;
}

int make_record_seeds(const fs::path& dir) {
    SeedWriter seeds(dir);
    const std::string embedded(glyphpad::GlyphRecords, glyphpad::GlyphRecordsSize);
    // Byte 0: bit 0 set reads the whole table first.
    seeds.add(std::string(1, '\x01') + embedded);
    seeds.add(std::string(1, '\x00') + embedded);
    // The first records alone, and a few small stores.
    seeds.add(std::string(1, '\x00') + embedded.substr(0, 200));
    for (std::string_view store : {std::string_view("0,1,2,3\0", 8), std::string_view(" 12 , 3 4\r\n,5\0\x7f", 15),
                                   std::string_view("2147483647,2147483648,"), std::string_view("1;2"),
                                   std::string_view(",,,"), std::string_view("\0\0\0", 3)}) {
        seeds.add(std::string(1, '\x00') + std::string(store));
        seeds.add(std::string(1, '\x01') + std::string(store));
    }
    std::cout << seeds.count() << " record reader seeds in " << dir.string() << "\n";
    return 0;
}

// ---------------------------------------------------------------------------
// The hosts' key events (fuzz_input.hpp's EventReader layouts)
// ---------------------------------------------------------------------------

// Reads a file of the repository whole.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The C++ string literal at `at` (its opening quote), unescaped; `at` moves past it.
std::string literal_at(const std::string& text, std::size_t& at) {
    std::string out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            out += text[at];
            continue;
        }
        const char e = text[++at];
        if (e == 'x') {
            std::size_t digits = 0;
            int value = 0;
            while (at + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])) && digits < 2) {
                value = value * 16 + std::stoi(std::string(1, text[++at]), nullptr, 16);
                ++digits;
            }
            out += static_cast<char>(value);
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 't') {
            out += '\t';
        } else if (e == '0') {
            out += '\0';
        } else {
            out += e;
        }
    }
    ++at;
    return out;
}

// Every string literal that `before` is the text just ahead of, in order.
std::vector<std::string> literals_after(const std::string& text, std::string_view before) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
        at += before.size();
        if (at < text.size() && text[at] == '"') found.push_back(literal_at(text, at));
    }
    return found;
}

// The console's input: the LED bits, then [gap][byte] for each byte.
struct ConsoleByte {
    std::uint8_t byte;
    std::int64_t gap_ms = 0;
};
std::string console_input(std::uint8_t leds, const std::vector<ConsoleByte>& bytes) {
    std::string input(1, static_cast<char>(leds));
    for (const ConsoleByte& b : bytes) {
        input += static_cast<char>(glyphpad::fuzz::gap_byte(b.gap_ms));
        input += static_cast<char>(b.byte);
    }
    return input;
}

// A key held from a press at once to its release `hold_ms` later, repeating
// every `repeat_ms` (0: no repeats), in the console's bytes.
std::vector<ConsoleByte> console_hold(std::uint8_t key, std::int64_t hold_ms, std::int64_t repeat_ms) {
    std::vector<ConsoleByte> bytes{{key, 0}};
    std::int64_t at = 0;
    if (repeat_ms > 0)
        for (; at + repeat_ms < hold_ms; at += repeat_ms) bytes.push_back({key, repeat_ms});
    bytes.push_back({static_cast<std::uint8_t>(key | 0x80), hold_ms - at});
    return bytes;
}

int make_console_seeds(const fs::path& dir) {
    SeedWriter seeds(dir);
    // linux/input-event-codes.h: KEY_A 30, KEY_LEFTCTRL 29, KEY_RIGHTCTRL 97,
    // KEY_LEFTALT 56, KEY_LEFTSHIFT 42, KEY_BACKSLASH 43, KEY_102ND 86,
    // KEY_CAPSLOCK 58, KEY_NUMLOCK 69, KEY_PAUSE 119, KEY_KP8 72.
    const std::vector<std::vector<ConsoleByte>> streams = {
        {{30}, {0x9E, 80}},                                      // a
        {{42}, {30, 20}, {0x9E, 60}, {0xAA, 10}},                // Shift+a
        {{29}, {119, 30}, {0xF7, 60}, {0x9D, 10}},               // Ctrl+Pause: the break
        {{97}, {119, 30}, {119, 500}, {0xF7, 30}, {0xE1, 10}},   // right Ctrl, Pause repeated
        {{29}, {56}, {119, 30}, {0xF7, 60}, {0xB8}, {0x9D}},     // Ctrl+Alt+Pause: nothing
        // The PC's scan code set 1, as a console in raw mode would never
        // send it here: Pause's six bytes, prefixed keys, lone break codes.
        {{0xE1}, {0x1D}, {0x45}, {0xE1}, {0x9D}, {0xC5}},
        {{0xE0}, {0x48}, {0xE0, 80}, {0xC8}},
        {{0x9E}, {0xAA}, {0xF7}},
        {{58}, {0xBA, 50}, {58, 50}, {0xBA, 50}},                // Caps Lock twice
        {{69}, {69, 500}, {69, 30}, {0xC5, 30}, {72, 50}, {0xC8}},  // Num Lock held, then keypad 8
        // Long key numbers: 0 or 0x80, then the high and low seven bits.
        {{0x00}, {0x81}, {0x80}, {0x80}, {0x81}, {0x80}},
        {{0x00}, {0xFF}, {0xFF}, {0x80}, {0xFF}, {0xFF}},
        {{0x00}, {0x80}, {0x9E}, {0x80, 40}, {0x80}, {0x9E}},    // KEY_A the long way
    };
    for (const auto& s : streams) {
        seeds.add(console_input(0, s));
        seeds.add(console_input(7, s));
    }
    // Ctrl+\ held past its two seconds, with repeats and without; with the
    // 102nd key; let go early; with a palm on another key.
    for (std::uint8_t backslash : {std::uint8_t{43}, std::uint8_t{86}}) {
        for (std::int64_t repeat_ms : {0, 33, 100}) {
            for (std::int64_t hold_ms : {1900, 2000, 2100}) {
                std::vector<ConsoleByte> s{{29}};
                auto held = console_hold(backslash, hold_ms, repeat_ms);
                held.front().gap_ms = 20;
                s.insert(s.end(), held.begin(), held.end());
                s.push_back({0x9D, 10});
                seeds.add(console_input(0, s));
            }
        }
    }
    std::vector<ConsoleByte> palm{{29}, {30, 10}, {43, 10}};
    for (int i = 0; i < 22; ++i) palm.push_back({43, 100});
    seeds.add(console_input(0, palm));
    std::cout << seeds.count() << " console keyboard seeds in " << dir.string() << "\n";
    return 0;
}

// The page's events: [gap][what][n][code][m][key].
struct DomEvent {
    std::uint8_t what;  // the kind in bits 0-1, the modifier flags above
    std::string code;
    std::string key;
    std::int64_t gap_ms = 0;
};
constexpr std::uint8_t dom_keyup = 1, dom_focus_lost = 2, dom_repeat = 3;
constexpr std::uint8_t dom_shift = 0x04, dom_ctrl = 0x08, dom_alt = 0x10, dom_meta = 0x20, dom_caps = 0x40,
                       dom_num = 0x80;

std::string dom_input(const std::vector<DomEvent>& events) {
    std::string input;
    for (const DomEvent& e : events) {
        input += static_cast<char>(glyphpad::fuzz::gap_byte(e.gap_ms));
        input += static_cast<char>(e.what);
        input += static_cast<char>(std::min<std::size_t>(e.code.size(), 0x1F));
        input += e.code.substr(0, 0x1F);
        input += static_cast<char>(std::min<std::size_t>(e.key.size(), 0x0F));
        input += e.key.substr(0, 0x0F);
    }
    return input;
}

// The modifier flags a test case names (DomModifiers constants or a
// designated initializer).
std::uint8_t dom_flags_named(std::string_view mods) {
    std::uint8_t flags = 0;
    auto has = [&](std::string_view what) { return mods.find(what) != std::string_view::npos; };
    if (has("shift")) flags |= dom_shift;
    if (has("ctrl")) flags |= dom_ctrl;
    if (has("alt")) flags |= dom_alt;
    if (has("meta")) flags |= dom_meta;
    if (has("caps")) flags |= dom_caps;
    if (has("num")) flags |= dom_num;
    return flags;
}

int make_dom_seeds(const fs::path& dir, const fs::path& map_source, const fs::path& map_test) {
    SeedWriter seeds(dir);
    // Every code the map's table names, and those it makes up itself.
    std::vector<std::string> codes = literals_after(read_file(map_source), "{");
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) codes.push_back(std::string("Digit") + c);
    codes.push_back("F13");
    codes.push_back("");
    for (const std::string& code : codes) {
        for (std::uint8_t flags : {std::uint8_t{0}, dom_shift, dom_ctrl, dom_alt, dom_num}) {
            seeds.add(dom_input({{flags, code, "a"}, {static_cast<std::uint8_t>(dom_keyup | flags), code, "a", 50}}));
        }
    }
    // The map's own test cases: KeyCase{"what", "code", "key", modifiers, ...}.
    const std::string test = read_file(map_test);
    std::size_t cases = 0;
    for (std::size_t at = test.find("KeyCase{\""); at != std::string::npos; at = test.find("KeyCase{\"", at)) {
        at += 8;
        literal_at(test, at);  // what the case is
        at = test.find('"', at);
        if (at == std::string::npos) break;
        const std::string code = literal_at(test, at);
        at = test.find('"', at);
        if (at == std::string::npos) break;
        const std::string key = literal_at(test, at);
        const std::size_t mods_end = test.find(',', at + 1);
        const std::uint8_t flags = dom_flags_named(std::string_view(test).substr(at, mods_end - at));
        seeds.add(dom_input({{flags, code, key}, {static_cast<std::uint8_t>(dom_keyup | flags), code, key, 60}}));
        ++cases;
    }
    // Ctrl+\ held past its two seconds, with and without repeats; let go
    // early; with another key down; the page losing the focus amid it.
    for (std::int64_t repeat_ms : {0, 100}) {
        for (std::int64_t hold_ms : {1900, 2100}) {
            std::vector<DomEvent> e{{dom_ctrl, "ControlLeft", "Control"}, {dom_ctrl, "Backslash", "\\", 20}};
            std::int64_t at = 0;
            if (repeat_ms > 0)
                for (; at + repeat_ms < hold_ms; at += repeat_ms)
                    e.push_back({static_cast<std::uint8_t>(dom_repeat | dom_ctrl), "Backslash", "\\", repeat_ms});
            e.push_back({static_cast<std::uint8_t>(dom_keyup | dom_ctrl), "Backslash", "\\", hold_ms - at});
            seeds.add(dom_input(e));
            e.insert(e.begin() + 1, {dom_ctrl, "KeyA", "a", 10});
            seeds.add(dom_input(e));
        }
    }
    seeds.add(dom_input({{dom_ctrl, "ControlLeft", "Control"}, {dom_ctrl, "Backslash", "\\", 20},
                         {dom_focus_lost, "", "", 500}, {0, "KeyA", "a", 2000}}));
    seeds.add(dom_input({{dom_ctrl, "ControlLeft", "Control"}, {dom_ctrl, "Pause", "Cancel", 20},
                         {static_cast<std::uint8_t>(dom_repeat | dom_ctrl), "Pause", "Cancel", 500}}));
    std::cout << seeds.count() << " DOM key map seeds from " << codes.size() << " codes and " << cases
              << " test cases\n";
    return 0;
}

// SDL's events: [gap][what][scancode, 2 bytes][mods, 2 bytes][n][text].
struct SdlEvent {
    std::uint8_t what;  // 0 press, 1 release, 2 text alone, 3 repeat; 0x04: with text
    std::uint16_t scancode;
    std::uint16_t mods;
    std::string text;
    std::int64_t gap_ms = 0;
};
// SDL_scancode.h and SDL_keycode.h, whose values SDL keeps.
constexpr std::uint16_t sdl_a = 4, sdl_backslash = 49, sdl_pause = 72, sdl_lctrl = 224, sdl_scancodes = 512;
constexpr std::uint16_t kmod_lshift = 0x0001, kmod_lctrl = 0x0040, kmod_lalt = 0x0100, kmod_lgui = 0x0400,
                        kmod_num = 0x1000, kmod_caps = 0x2000;
constexpr std::uint8_t sdl_release = 1, sdl_text = 2, sdl_repeat = 3, sdl_with_text = 0x04;

std::string sdl_input(const std::vector<SdlEvent>& events) {
    std::string input;
    for (const SdlEvent& e : events) {
        input += static_cast<char>(glyphpad::fuzz::gap_byte(e.gap_ms));
        input += static_cast<char>(e.what);
        input += static_cast<char>(e.scancode & 0xFF);
        input += static_cast<char>(e.scancode >> 8);
        input += static_cast<char>(e.mods & 0xFF);
        input += static_cast<char>(e.mods >> 8);
        input += static_cast<char>(std::min<std::size_t>(e.text.size(), 0x0F));
        input += e.text.substr(0, 0x0F);
    }
    return input;
}

int make_sdl_seeds(const fs::path& dir, const fs::path& map_test) {
    SeedWriter seeds(dir);
    // Every scancode, pressed and released, alone and with a modifier.
    for (std::uint16_t sc = 0; sc < sdl_scancodes; ++sc) {
        for (std::uint16_t mods : {std::uint16_t{0}, kmod_lctrl, kmod_lshift, kmod_lalt, kmod_num}) {
            seeds.add(sdl_input({{0, sc, mods, ""}, {sdl_release, sc, mods, "", 50}}));
        }
    }
    // The texts of the map's own test cases, typed by a key and alone.
    const std::vector<std::string> texts = literals_after(read_file(map_test), ", ");
    for (const std::string& text : texts) {
        for (std::uint16_t mods : {std::uint16_t{0}, kmod_caps, kmod_lctrl}) {
            seeds.add(sdl_input({{sdl_with_text, sdl_a, mods, text}, {sdl_release, sdl_a, mods, "", 40}}));
            seeds.add(sdl_input({{sdl_text, 0, mods, text}}));
        }
    }
    // Ctrl+\ held past its two seconds, with and without repeats; let go
    // early; with another key down; Ctrl+Pause and Ctrl+Alt+Pause.
    for (std::int64_t repeat_ms : {0, 33, 100}) {
        for (std::int64_t hold_ms : {1900, 2100}) {
            std::vector<SdlEvent> e{{0, sdl_lctrl, kmod_lctrl, ""}, {0, sdl_backslash, kmod_lctrl, "", 20}};
            std::int64_t at = 0;
            if (repeat_ms > 0)
                for (; at + repeat_ms < hold_ms; at += repeat_ms) e.push_back({sdl_repeat, sdl_backslash, kmod_lctrl, "", repeat_ms});
            e.push_back({sdl_release, sdl_backslash, kmod_lctrl, "", hold_ms - at});
            seeds.add(sdl_input(e));
            e.insert(e.begin() + 1, {0, sdl_a, kmod_lctrl, "", 10});
            seeds.add(sdl_input(e));
        }
    }
    seeds.add(sdl_input({{0, sdl_lctrl, kmod_lctrl, ""}, {0, sdl_pause, kmod_lctrl, "", 20},
                         {sdl_repeat, sdl_pause, kmod_lctrl, "", 500}}));
    seeds.add(sdl_input({{0, sdl_pause, kmod_lctrl | kmod_lalt, ""}, {0, sdl_pause, kmod_lgui | kmod_lctrl, "", 20}}));
    std::cout << seeds.count() << " SDL key map seeds in " << dir.string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 2 && args[0] == "keys")
            return make_key_seeds(args[1], std::vector<fs::path>(args.begin() + 2, args.end()));
        if (args.size() == 2 && args[0] == "records") return make_record_seeds(args[1]);
        if (args.size() == 2 && args[0] == "console") return make_console_seeds(args[1]);
        if (args.size() == 4 && args[0] == "dom") return make_dom_seeds(args[1], args[2], args[3]);
        if (args.size() == 3 && args[0] == "sdl") return make_sdl_seeds(args[1], args[2]);
    } catch (const std::exception& e) {
        std::cerr << "make_seeds: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: make_seeds keys OUTDIR TSV... | records OUTDIR | console OUTDIR |\n"
                 "       dom OUTDIR MAP_SOURCE MAP_TEST | sdl OUTDIR MAP_TEST\n";
    return 2;
}
