#include "runtime/core/break_check.hpp"

#include "runtime/core/stop.hpp"

namespace glyphpad {

std::atomic<bool> break_request{false};

void take_break() {
    break_request.store(false, std::memory_order_relaxed);
    break_stop();
}

}  // namespace glyphpad
