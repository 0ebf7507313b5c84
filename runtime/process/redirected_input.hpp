// Standard input as the program's keys when it is redirected: handed out a
// byte at a time from a buffer, with a blocking read that a break ends early.
#pragma once

#include <cstddef>
#include <functional>

#include "runtime/core/host.hpp"

namespace glyphpad {

class RedirectedInput {
public:
    // Makes the wake pipe. Without one, the read looks again every 20 ms.
    RedirectedInput();

    // Ends a read that is waiting, so that it sees a pending break; safe on
    // any thread.
    void wake();
    // The next byte, the end of the input, or `interrupted` once a break is
    // pending. `before_wait` runs before every wait (a host's news).
    InputByte next(const std::function<void()>& before_wait);

private:
    int wake_pipe_[2] = {-1, -1};
    char buffer_[4096];
    std::size_t length_ = 0;
    std::size_t position_ = 0;
};

}  // namespace glyphpad
