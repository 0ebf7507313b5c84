// The Linux console host: a virtual console in raw keyboard mode, read by a
// thread of its own, with its LEDs, VT switching locked and the PC speaker
// (or the sound device where the console has none), on the text screen it
// shares with the terminal host. A forked watchdog, which gets every undo of
// the hand-back record as it is pushed, gives the console back should the
// program die without doing so itself; it starts before the first change.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <thread>

#include "runtime/console/console_keyboard.hpp"
#include "runtime/console/console_watchdog.hpp"
#include "runtime/sound/sound_output.hpp"
#include "runtime/tty/tty_host.hpp"

namespace glyphpad::console {

class ConsoleHost final : public TtyHost {
public:
    // How the watchdog is started (the tests give one that fails).
    using StartWatchdog = bool (*)(ConsoleWatchdog& watchdog, int fd, const char* path);

    // The console open as `fd` (device `path`), whose keyboard mode the
    // program may change; nothing is changed yet.
    ConsoleHost(int fd, std::string path, StartWatchdog start_watchdog = nullptr);

    // Takes the console over: its state read, the watchdog started, then
    // the changes, each with its undo pushed as it is made. False, with
    // nothing changed, when the watchdog could not start (`why` then says
    // why).
    bool take_over(std::string& why);
    // Starts the reader, the signal reader and the speaker.
    void start();

    void speaker_play(std::uint16_t divisor, std::uint32_t steps) override;
    void speaker_silence() override;
    [[noreturn]] void end_process(const ScreenModel& screen) override;
    // The console handed back: the watchdog is told, and leaves it alone.
    void handed_back() override { watchdog_.release(); }

private:
    // The terminal's raw modes, the keyboard's raw mode and the LEDs, as at
    // the take-over; again after a continue (under the record's guard).
    void apply_raw_mode();
    void set_raw_terminal_modes();
    // The LEDs as the toy's keyboard has them.
    void set_leds();
    void reapply_modes() override { apply_raw_mode(); }
    void read_keys();
    void on_bytes(const unsigned char* bytes, std::size_t count);
    // A Ctrl+\\ hold that lasted to its end with no stroke after it.
    void on_stop_hold_due();

    int fd_;
    std::string path_;
    StartWatchdog start_watchdog_;
    // The console as it was, before anything changed.
    int keyboard_mode_ = 0;
    bool has_termios_ = false;
    termios terminal_modes_{};

    ConsoleWatchdog watchdog_;
    ConsoleKeyboard keyboard_;  // the reader's

    std::unique_ptr<SoundOutput> sound_;
    std::thread reader_;
};

}  // namespace glyphpad::console
