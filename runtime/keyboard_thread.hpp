// The keyboard side: a thread that reads the terminal the moment bytes
// arrive, decodes them into keys and hands each one on. It also reads the
// signals from outside, so that the program's thread never sees them.
#pragma once

#include <thread>

#include "runtime/pc_key.hpp"

namespace glyphpad {

class KeyboardEvents {
public:
    virtual ~KeyboardEvents() = default;
    virtual void on_key(PcKey key) = 0;
    // The terminal is gone: its input ended or failed.
    virtual void on_terminal_lost() = 0;
    virtual void on_signal(int signal) = 0;
};

class KeyboardThread {
public:
    // Either descriptor may be -1. The thread runs until the process ends.
    void start(int terminal_fd, int signal_fd, KeyboardEvents& events);

private:
    std::thread thread_;
};

}  // namespace glyphpad
