#include "runtime/keyboard/cp437.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace glyphpad {

namespace {

constexpr std::array<char32_t, 256> make_forward_table() {
    std::array<char32_t, 256> t{};
    // 0 to 31: the graphic forms of the control codes.
    constexpr char32_t low[32] = {
        0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    };
    for (std::size_t i = 0; i < 32; ++i) t[i] = low[i];
    // 32 to 126: ASCII.
    for (std::size_t i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
    t[127] = 0x2302;  // house
    // 128 to 255.
    constexpr char32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
    };
    for (std::size_t i = 0; i < 128; ++i) t[128 + i] = high[i];
    return t;
}

// Look-alikes the PC font draws with the same glyph as a code's own character.
constexpr std::pair<char32_t, std::uint8_t> look_alikes[] = {
    {0x03B2, 0xE1},  // Greek small beta: sharp s
    {0x03BC, 0xE6},  // Greek small mu: micro sign
    {0x2126, 0xEA},  // ohm sign: capital omega
    {0x2211, 0xE4},  // n-ary summation: capital sigma
    {0x03D5, 0xED},  // phi symbol: small phi
    {0x2205, 0xED},  // empty set: small phi
    {0x2208, 0xEE},  // element of: small epsilon
};

constexpr std::size_t reverse_size = 255 + std::size(look_alikes);

// (Unicode, code) pairs for codes 1 to 255 and the look-alikes, sorted by
// Unicode value for binary search.
constexpr std::array<std::pair<char32_t, std::uint8_t>, reverse_size> make_reverse_table() {
    constexpr auto forward = make_forward_table();
    std::array<std::pair<char32_t, std::uint8_t>, reverse_size> r{};
    std::size_t n = 0;
    for (std::size_t code = 1; code < 256; ++code) {
        r[n++] = {forward[code], static_cast<std::uint8_t>(code)};
    }
    for (const auto& a : look_alikes) r[n++] = a;
    // Insertion sort: small, and usable in a constant expression.
    for (std::size_t i = 1; i < r.size(); ++i) {
        auto v = r[i];
        std::size_t j = i;
        while (j > 0 && r[j - 1].first > v.first) {
            r[j] = r[j - 1];
            --j;
        }
        r[j] = v;
    }
    return r;
}

constexpr auto reverse_table = make_reverse_table();

constexpr bool reverse_table_has_no_duplicates() {
    for (std::size_t i = 1; i < reverse_table.size(); ++i) {
        if (reverse_table[i - 1].first == reverse_table[i].first) return false;
    }
    return true;
}
static_assert(reverse_table_has_no_duplicates(), "each Unicode character draws one code");

}  // namespace

const std::array<char32_t, 256> cp437_to_unicode_table = make_forward_table();

char32_t unicode_from_cp437(std::uint8_t code) {
    return cp437_to_unicode_table[code];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
    auto it = std::lower_bound(
        reverse_table.begin(), reverse_table.end(), c,
        [](const std::pair<char32_t, std::uint8_t>& e, char32_t v) { return e.first < v; });
    if (it == reverse_table.end() || it->first != c) return std::nullopt;
    return it->second;
}

}  // namespace glyphpad
