// The layouts of the fuzzers' inputs, read by the fuzz targets and written by
// the seed generator. Reading one allocates nothing: a run costs only what
// the code under test does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glyphpad::fuzz {

constexpr std::int64_t ns_per_ms = 1'000'000;

// A time between two events, in one byte: 0 to 127 ms by the millisecond (the
// lone ESC's 25 ms on either side), then 0 to 3.175 s in steps of 25 ms (the
// stop key's 300 ms, 1 s and 2 s exactly).
constexpr std::int64_t gap_ns(std::uint8_t g) {
    return g < 128 ? g * ns_per_ms : (g - 128) * 25 * ns_per_ms;
}

// The byte for a gap of `ms` milliseconds, as near as the layout has it.
constexpr std::uint8_t gap_byte(std::int64_t ms) {
    if (ms < 128) return static_cast<std::uint8_t>(std::max<std::int64_t>(ms, 0));
    return static_cast<std::uint8_t>(128 + std::min<std::int64_t>((ms + 24) / 25, 127));
}

// ---------------------------------------------------------------------------
// The key decoder's input: the terminal's bytes, in reads, with times.
//
//   byte 0         the number n of planned reads (its low 6 bits); with
//                  0x40 the terminal's description names sequences of its own
//   n pairs        [gap][length] for each read: the time since the read
//                  before (gap_ns); the read's length in bytes (its low 6
//                  bits, times 16 with 0x40; an empty read is allowed), and
//                  with 0x80 the reader wakes late: it did not wake when the
//                  held bytes' time ran out, only for this read
//   the rest       the terminal's bytes
//
// Bytes the plan leaves come in one last read at the time of the last planned
// one. Then the terminal falls silent.
// ---------------------------------------------------------------------------

constexpr std::uint8_t plan_count_mask = 0x3F;
constexpr std::uint8_t named_sequences_flag = 0x40;
constexpr std::uint8_t read_length_mask = 0x3F;
constexpr std::uint8_t times16_flag = 0x40;
constexpr std::uint8_t wakes_late_flag = 0x80;
constexpr std::size_t max_plan = plan_count_mask;

struct Read {
    std::string_view bytes;
    std::int64_t gap_ns = 0;
    bool wakes_late = false;
};

struct DecoderInput {
    std::array<Read, max_plan + 1> reads;
    std::size_t count = 0;
    bool named_sequences = false;
    std::string_view all_bytes;  // every read's bytes, in order
};

inline void split_decoder_input(const std::uint8_t* data, std::size_t size, DecoderInput& input) {
    input.count = 0;
    input.all_bytes = {};
    input.named_sequences = false;
    if (size == 0) return;
    input.named_sequences = (data[0] & named_sequences_flag) != 0;
    const std::size_t plan_size = std::min<std::size_t>(data[0] & plan_count_mask, (size - 1) / 2);
    const std::uint8_t* plan = data + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1 + 2 * plan_size);
    const std::size_t bytes_size = size - 1 - 2 * plan_size;
    input.all_bytes = std::string_view(bytes, bytes_size);

    std::size_t at = 0;
    for (std::size_t i = 0; i < plan_size; ++i) {
        const std::uint8_t gap = plan[2 * i];
        const std::uint8_t shape = plan[2 * i + 1];
        std::size_t length = shape & read_length_mask;
        if (shape & times16_flag) length *= 16;
        length = std::min(length, bytes_size - at);
        input.reads[input.count++] = {std::string_view(bytes + at, length), gap_ns(gap), (shape & wakes_late_flag) != 0};
        at += length;
    }
    if (at < bytes_size) input.reads[input.count++] = {std::string_view(bytes + at, bytes_size - at), 0, false};
}

// One read for the seed generator: its bytes, and how long after the read
// before it they came.
struct TimedRead {
    std::string bytes;
    std::int64_t gap_ms = 0;
};

// Writes reads in the layout; a read too long for one plan entry becomes
// several at the same time, which decode the same. Reads past the plan's
// end come with the last one.
inline std::string make_timed_decoder_input(const std::vector<TimedRead>& reads) {
    std::vector<std::uint8_t> plan;
    std::string bytes;
    for (const TimedRead& read : reads) {
        std::size_t left = read.bytes.size();
        bool first = true;
        do {
            std::size_t length = std::min<std::size_t>(left, read_length_mask);
            std::uint8_t shape = static_cast<std::uint8_t>(length);
            if (left > read_length_mask) {
                const std::size_t sixteens = std::min<std::size_t>(left / 16, read_length_mask);
                length = sixteens * 16;
                shape = static_cast<std::uint8_t>(times16_flag | sixteens);
            }
            if (plan.size() / 2 < max_plan) {
                plan.push_back(first ? gap_byte(read.gap_ms) : 0);
                plan.push_back(shape);
            }
            left -= length;
            first = false;
        } while (left > 0);
        bytes += read.bytes;
    }
    std::string input;
    input += static_cast<char>(plan.size() / 2);
    for (std::uint8_t p : plan) input += static_cast<char>(p);
    input += bytes;
    return input;
}

// `bursts` arrive one after another with a pause longer than the timeout
// between two; each burst comes in reads of at most `read_size` bytes (0: as
// few reads as the layout allows) a millisecond apart.
inline std::string make_decoder_input(const std::vector<std::string>& bursts, std::size_t read_size) {
    std::vector<TimedRead> reads;
    for (std::size_t b = 0; b < bursts.size(); ++b) {
        const std::string& burst = bursts[b];
        const std::int64_t pause_ms = b == 0 ? 0 : 30;
        if (read_size == 0) {
            reads.push_back({burst, pause_ms});
            continue;
        }
        for (std::size_t at = 0; at < burst.size(); at += read_size)
            reads.push_back({burst.substr(at, read_size), at == 0 ? pause_ms : 1});
    }
    return make_timed_decoder_input(reads);
}

// ---------------------------------------------------------------------------
// A host's key events, with times: the console's bytes, the browser's and
// SDL's events. Each event is a gap byte (gap_ns since the event before)
// followed by the event's own bytes, read by the target.
// ---------------------------------------------------------------------------

class EventReader {
public:
    EventReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Up to `n` bytes, as text.
    std::string_view text(std::size_t n) {
        n = std::min(n, size_ - std::min(at_, size_));
        const std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace glyphpad::fuzz
