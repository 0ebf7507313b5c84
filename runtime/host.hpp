// The host boundary: everything the program needs from the machine it runs
// on (display, keyboard, clock, speaker, process end). The terminal host is
// the real side; tests run the whole program against a fake one.
#pragma once

#include <cstdint>
#include <string_view>

namespace glyphpad {

struct ScreenModel;

// One byte of redirected standard input, or why there is none.
struct InputByte {
    enum class Status : std::uint8_t { byte, end, interrupted };
    Status status = Status::end;
    std::uint8_t value = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // --- display ---
    // Brings the display up to date with the screen model. Called after
    // every screen operation: its effect is visible when this returns.
    virtual void show(const ScreenModel& screen) = 0;
    // Standard output, when it is redirected (the stop reports go there).
    virtual void write_output(std::string_view bytes) = 0;

    // --- keyboard and standard input ---
    virtual bool input_redirected() const = 0;
    virtual bool output_redirected() const = 0;
    // Sleeps while the key queue is empty and no break request is pending.
    // With standard input redirected it returns at once.
    virtual void wait_for_key() = 0;
    // Sleeps until the key queue holds a key; break requests do not end it.
    virtual void wait_for_any_key() = 0;
    // The next byte of redirected standard input, waiting until one is there;
    // interrupted when a break request arrives meanwhile.
    virtual InputByte read_input_byte() = 0;

    // --- clock ---
    // Nanoseconds on a steady clock.
    virtual std::int64_t now() = 0;
    // Sleeps until the time given; with wake_on_break, a break request ends
    // the sleep early.
    virtual void sleep_until(std::int64_t deadline, bool wake_on_break) = 0;

    // --- speaker ---
    // A tone of 1193180 / divisor Hz for `steps` steps of 2048 / 1193180 s,
    // joined to the one before if that is still sounding (divisor 0: silent).
    virtual void speaker_play(std::uint16_t divisor, std::uint32_t steps) = 0;
    virtual void speaker_silence() = 0;

    // --- process end ---
    // Hands the display back, the cursor shown at the screen's cursor, and
    // ends the process with status 0.
    [[noreturn]] virtual void end_process(const ScreenModel& screen) = 0;
};

Host& host();
void set_host(Host* host);

}  // namespace glyphpad
