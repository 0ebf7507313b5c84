// The layout of the key decoder fuzzer's input, read by the fuzz target and
// written by the seed generator.
//
//   byte 0         the number n of plan bytes that follow (only its low 6 bits)
//   bytes 1..n     the plan: one byte per read
//   the rest       the terminal's bytes
//
// A plan byte p is one read of (p & 0x3F) bytes, times 16 when 0x80 is set;
// with 0x40 set the lone-ESC timeout passes after that read. Bytes left when
// the plan runs out come in one last read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glyphpad::fuzz {

constexpr std::uint8_t plan_count_mask = 0x3F;
constexpr std::uint8_t read_length_mask = 0x3F;
constexpr std::uint8_t expire_flag = 0x40;
constexpr std::uint8_t times16_flag = 0x80;
constexpr std::size_t max_plan = plan_count_mask;

struct Read {
    std::string_view bytes;
    bool expire_after = false;
};

struct DecoderInput {
    std::vector<Read> reads;
    std::string_view all_bytes;  // every read's bytes, in order
};

inline DecoderInput split_decoder_input(const std::uint8_t* data, std::size_t size) {
    DecoderInput input;
    if (size == 0) return input;
    const std::size_t plan_size = std::min<std::size_t>(data[0] & plan_count_mask, size - 1);
    const std::uint8_t* plan = data + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1 + plan_size);
    const std::size_t bytes_size = size - 1 - plan_size;
    input.all_bytes = std::string_view(bytes, bytes_size);

    std::size_t at = 0;
    for (std::size_t i = 0; i < plan_size; ++i) {
        std::size_t length = plan[i] & read_length_mask;
        if (plan[i] & times16_flag) length *= 16;
        length = std::min(length, bytes_size - at);
        input.reads.push_back({std::string_view(bytes + at, length), (plan[i] & expire_flag) != 0});
        at += length;
    }
    if (at < bytes_size) input.reads.push_back({std::string_view(bytes + at, bytes_size - at), false});
    return input;
}

// Builds an input: `bursts` arrive one after another with a pause (longer
// than the timeout) between two bursts; each burst comes in reads of at most
// `read_size` bytes (0: as few reads as the layout allows).
inline std::string make_decoder_input(const std::vector<std::string>& bursts, std::size_t read_size) {
    std::vector<std::uint8_t> plan;
    std::string bytes;
    bool plan_full = false;
    for (std::size_t b = 0; b < bursts.size(); ++b) {
        const std::string& burst = bursts[b];
        bytes += burst;
        if (plan_full) continue;
        std::size_t left = burst.size();
        while (left > 0 && plan.size() < max_plan) {
            std::uint8_t p;
            std::size_t length;
            if (read_size > 0) {
                length = std::min({left, read_size, std::size_t{read_length_mask}});
                p = static_cast<std::uint8_t>(length);
            } else if (left > read_length_mask) {
                const std::size_t sixteens = std::min(left / 16, std::size_t{read_length_mask});
                length = sixteens * 16;
                p = static_cast<std::uint8_t>(times16_flag | sixteens);
            } else {
                length = left;
                p = static_cast<std::uint8_t>(length);
            }
            left -= length;
            if (left == 0 && b + 1 < bursts.size()) p |= expire_flag;
            plan.push_back(p);
        }
        if (left > 0) plan_full = true;  // the rest of the bytes come in one read
    }
    std::string input;
    input += static_cast<char>(plan.size());
    for (std::uint8_t p : plan) input += static_cast<char>(p);
    input += bytes;
    return input;
}

}  // namespace glyphpad::fuzz
