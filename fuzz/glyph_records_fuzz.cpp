// libFuzzer target for the glyph record reader: arbitrary record stores, read
// number by number and as a whole glyph table.
//
// Input: byte 0 chooses how to read (bit 0 clear: read_number() until it
// fails; set: load_glyphs() first, then read_number() on what is left); the
// rest is the record store. A store always ends in a failure stop (at the
// latest "Out of DATA" at its end), which reaches the host's end_process:
// the host here throws, and the throw is caught below.
//
// Checked on every input:
// - the reader stops only with "Syntax error", "Out of DATA" or "Overflow";
// - every number read is at least 0 and each one uses up at least one byte
//   of the store, so a store of n bytes gives at most n numbers;
// - the reader never reads outside the store (AddressSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "glyphs/glyph_table.hpp"
#include "runtime/core/host.hpp"

namespace {

using namespace glyphpad;

// Thrown where the real host would end the process.
struct ProcessEnded {};

// A host with no display, keyboard or speaker. Standard output counts as
// redirected, so the failure report is plain text and there is no prompt.
class QuietHost : public Host {
public:
    void show(const ScreenModel&) override {}
    void write_output(std::string_view bytes) override { output += bytes; }
    bool input_redirected() const override { return true; }
    bool output_redirected() const override { return true; }
    InputByte read_input_byte() override { return {}; }
    std::int64_t now() override { return clock_ns; }
    void block(KeyQueue::Until, std::optional<std::int64_t> deadline_ns) override {
        if (deadline_ns && *deadline_ns > clock_ns) clock_ns = *deadline_ns;
    }
    void speaker_play(std::uint16_t, std::uint32_t) override {}
    void speaker_silence() override {}
    [[noreturn]] void end_process(const ScreenModel&) override { throw ProcessEnded{}; }

    std::string output;
    std::int64_t clock_ns = 0;
};

QuietHost quiet_host;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "glyph record reader invariant broken: %s\n", what);
    std::fprintf(stderr, "report: %s\n", quiet_host.output.c_str());
    std::abort();
}

bool ended_with_expected_failure(const std::string& report) {
    for (std::string_view expected : {"Syntax error", "Out of DATA", "Overflow"})
        if (report.find(expected) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_host(&quiet_host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty store cannot be given: use_record_store() takes a size of 0
    // as "the embedded records".
    if (size < 2) return 0;
    const bool whole_table = (data[0] & 1) != 0;
    const char* store = reinterpret_cast<const char*>(data + 1);
    const std::size_t store_size = size - 1;

    quiet_host.output.clear();
    use_record_store(store, store_size);

    std::size_t numbers = 0;
    try {
        if (whole_table) {
            load_glyphs();
            numbers += 256 * 4;
        }
        for (;;) {
            const std::int32_t value = read_number();
            if (value < 0) fail("a negative number");
            if (++numbers > store_size) fail("more numbers than bytes in the store");
        }
    } catch (const ProcessEnded&) {
    }
    if (!ended_with_expected_failure(quiet_host.output)) fail("an unexpected failure");
    if (numbers > store_size) fail("more numbers than bytes in the store");

    // Back to the embedded records, so that nothing points into this input.
    use_record_store(nullptr, 0);
    return 0;
}
