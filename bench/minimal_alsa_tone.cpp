// The least a program can do to sound a key's tone: read the terminal's
// bytes raw and sound each one's tone at once (bench/minimal_tone_writer.hpp).
// The yardstick for how soon GlyphPad's tone is heard. Prints "ready" once
// the device is open; ends at the end of its input or on 'q'.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "bench/minimal_tone_writer.hpp"

int main() {
    termios saved{};
    const bool tty = ::tcgetattr(0, &saved) == 0;
    if (tty) {
        termios raw = saved;
        ::cfmakeraw(&raw);
        ::tcsetattr(0, TCSANOW, &raw);
    }
    glyphpad::bench::MinimalToneWriter writer;
    if (!writer.open()) {
        std::printf("no sound device\r\n");
        if (tty) ::tcsetattr(0, TCSANOW, &saved);
        return 1;
    }
    std::printf("ready\r\n");
    std::fflush(stdout);

    char byte = 0;
    while (::read(0, &byte, 1) == 1 && byte != 'q') writer.play();
    if (tty) ::tcsetattr(0, TCSANOW, &saved);
    return 0;
}
