// libFuzzer target for the key decoder: arbitrary terminal bytes, arriving
// in arbitrary reads at arbitrary times (fuzz_input.hpp), the decoder keeping
// the lone-ESC timeout from those times as the terminal's reader has it do.
// The reader wakes when the decoder's deadline comes, or, where the input
// says so, late, with the next read only. Then the terminal falls silent.
//
// Checked on every input:
// - every key is a valid PC key; only Ctrl+\ comes with a repeat or a release;
// - a wake-up before the deadline gives nothing; after the deadline nothing
//   is held, so every byte is eventually consumed; the deadline is the
//   timeout after the last bytes;
// - the keys depend on the bytes and on where the timeout struck alone: the
//   same bytes, each stretch between two timeouts in one read and then let
//   expire, give exactly the same keys and strokes, for a reader on time and
//   a late one alike;
// - nothing stops the toy but Ctrl+Pause (kitty's Pause key, number 57362,
//   the only Pause a terminal sends: never more breaks than that number
//   appears) and Ctrl+\ held as the hold rule says.
//
// Where the input says so, the decoder also knows sequences that a
// terminal's description names and its tables do not, made once as the
// terminal host makes them once at start (no terminfo is read per run).
//
// Nothing is allocated per run beyond what the decoder itself does.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/key_properties.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"
#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/terminal_description.hpp"

namespace {

using glyphpad::DecodedKey;
using glyphpad::KeyDecoder;
using glyphpad::PcKey;
using glyphpad::fuzz::fail;
namespace keys = glyphpad::keys;

constexpr const char* target = "key decoder";
constexpr std::int64_t timeout_ns = std::chrono::nanoseconds(KeyDecoder::lone_esc_timeout).count();

std::size_t occurrences(std::string_view bytes, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find(what); at != std::string_view::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
}

// Sequences of the kind terminfo entries name for keys the tables give up
// on; those the tables know are dropped, as for a real entry.
const std::vector<glyphpad::NamedSequence>& named_sequences() {
    using glyphpad::keys::Key;
    namespace mod = glyphpad::keys::mod;
    static const std::vector<glyphpad::NamedSequence> named = glyphpad::sequences_unknown_to_the_tables({
        {"\x1b[99~", {Key::f5, mod::shift}},
        {"\x1b[[F", {Key::end, mod::none}},
        {"\x1b[E", {Key::begin, mod::none}},
        {"\x1bOl", {Key::kp_separator, mod::none}},
        {"\x1b[2;2~", {Key::insert, mod::shift}},
        {"\x1b[3", {Key::del, mod::none}},  // a prefix of longer sequences
        {"\x1b[11^", {Key::f1, mod::ctrl}},
        {"\x8f", {Key::f9, mod::none}},
    });
    return named;
}

struct Runs {
    glyphpad::fuzz::DecoderInput input;
    std::vector<DecodedKey> timed;
    std::vector<std::int64_t> times;  // when each timed key came out
    std::vector<DecodedKey> whole;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Runs runs;  // kept from run to run: their capacity is
    auto& input = runs.input;
    auto& timed = runs.timed;
    auto& times = runs.times;
    auto& whole = runs.whole;
    glyphpad::fuzz::split_decoder_input(data, size, input);
    timed.clear();
    times.clear();
    whole.clear();

    const std::vector<glyphpad::NamedSequence>* named = input.named_sequences ? &named_sequences() : nullptr;
    KeyDecoder decoder(named);  // the reads as they come, with their times
    KeyDecoder stretches(named);  // each stretch between two timeouts in one read
    std::size_t stretch_from = 0;
    std::size_t fed = 0;
    std::int64_t now = 0;
    std::int64_t last_bytes = 0;
    auto stamp = [&](std::int64_t at) { times.resize(timed.size(), at); };

    for (std::size_t r = 0; r < input.count; ++r) {
        const glyphpad::fuzz::Read& read = input.reads[r];
        now += read.gap_ns;
        const bool held = decoder.pending();
        if (held != decoder.deadline().has_value()) fail(target, "a deadline without held bytes, or none with them");
        if (held && *decoder.deadline() != last_bytes + timeout_ns)
            fail(target, "the deadline is not the timeout after the last bytes");
        const bool expires = held && now >= last_bytes + timeout_ns;
        if (expires) {
            stretches.feed(input.all_bytes.substr(stretch_from, fed - stretch_from), whole);
            stretches.expire(whole);
            stretch_from = fed;
            if (!read.wakes_late) {
                const std::int64_t deadline = *decoder.deadline();
                decoder.wait_until(deadline, timed);
                stamp(deadline);
                if (decoder.pending()) fail(target, "bytes still held after their deadline");
            }
        } else if (held) {
            const std::size_t before = timed.size();
            decoder.wait_until(now, timed);
            if (timed.size() != before || !decoder.pending()) fail(target, "a wake-up before the deadline gave keys");
        }
        decoder.feed_at(read.bytes, now, timed);
        stamp(now);
        if (!read.bytes.empty()) last_bytes = now;
        fed += read.bytes.size();
    }
    // The terminal falls silent.
    if (const auto deadline = decoder.deadline()) {
        decoder.wait_until(*deadline, timed);
        stamp(*deadline);
    }
    if (decoder.pending()) fail(target, "bytes still held once the terminal fell silent");
    stretches.feed(input.all_bytes.substr(stretch_from), whole);
    stretches.expire(whole);
    if (timed != whole) fail(target, "how the bytes were cut into reads changed the keys");

    glyphpad::fuzz::StopRunWatch watch;
    keys::StopKeyHold hold;
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        const DecodedKey& k = timed[i];
        if (!glyphpad::fuzz::is_valid_pc_key(k.key)) fail(target, "a key that is no PC key");
        if (k.stroke != keys::Stroke::report && k.key.kind != PcKey::Kind::held_stop)
            fail(target, "a press, repeat or release of a key other than Ctrl+\\");
        if (k.key.kind == PcKey::Kind::break_key) ++breaks;
        // As the terminal host delivers it: no terminal says which keys are down.
        const auto given = hold.take(k.stroke, k.key, times[i], keys::OtherKeys::unknown);
        watch.stroke(k.stroke, k.key, times[i], glyphpad::fuzz::is_break(given), target);
    }
    if (breaks > occurrences(input.all_bytes, "57362")) fail(target, "a break from bytes that name no Pause key");
    return 0;
}
