// The terminal's keyboard side: a thread that reads the terminal the moment
// bytes arrive, decodes them into PC keys and hands each one on. The same
// thread reads the signal guard's descriptor, so that the signals from
// outside and the terminal's news reach the host on this thread, never on
// the program's.
#pragma once

#include <thread>

#include "runtime/keyboard/pc_key.hpp"

namespace glyphpad {

class TerminalEvents {
public:
    virtual ~TerminalEvents() = default;
    virtual void on_key(PcKey key) = 0;
    // The terminal is gone: its input ended or failed.
    virtual void on_terminal_lost() = 0;
    virtual void on_signal(int signal) = 0;
};

class TerminalAndSignalReader {
public:
    // Either descriptor may be -1. The thread runs until the process ends.
    void start(int terminal_fd, int signal_fd, TerminalEvents& events);

private:
    std::thread thread_;
};

}  // namespace glyphpad
