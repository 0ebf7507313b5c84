// Writes the fuzzers' seed corpora.
//
//   make_seeds keys OUTDIR TSV...   the key decoder's seeds, from every TSV
//                                   of captured terminal bytes that exists
//   make_seeds records OUTDIR       the record reader's seeds, from the
//                                   embedded glyph records
//
// The TSV has a header line; its column bytes_hex holds the bytes one key
// chord sent, in hexadecimal separated by spaces, "|" where the terminal
// paused; "(none)" and "(n/a)" rows sent nothing. Each chord becomes seeds
// fed in as few reads as possible and byte by byte, with the timeout
// wherever the terminal paused; runs of chords from one terminal and mode
// become seeds of keys typed one after another. Keys at the times the
// decoder and the stop key's hold turn on are added to them.
#include <algorithm>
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

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 2 && args[0] == "keys")
            return make_key_seeds(args[1], std::vector<fs::path>(args.begin() + 2, args.end()));
        if (args.size() == 2 && args[0] == "records") return make_record_seeds(args[1]);
    } catch (const std::exception& e) {
        std::cerr << "make_seeds: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: make_seeds keys OUTDIR TSV... | make_seeds records OUTDIR\n";
    return 2;
}
