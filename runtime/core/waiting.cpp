#include "runtime/core/waiting.hpp"

#include "runtime/core/break_check.hpp"
#include "runtime/core/host.hpp"
#include "runtime/core/key_queue.hpp"

namespace glyphpad {

void wait_for_key() {
    host().handle_news();
    if (host().input_redirected()) return;
    host().block(KeyQueue::Until::key_or_break, std::nullopt);
    host().handle_news();
}

void wait_for_any_key() {
    for (;;) {
        host().handle_news();
        if (!key_queue().empty()) return;
        host().block(KeyQueue::Until::key, std::nullopt);
    }
}

void sleep_until(std::int64_t deadline, bool wake_on_break) {
    while (host().now() < deadline) {
        host().handle_news();
        if (wake_on_break && break_request.load(std::memory_order_relaxed)) return;
        host().block(wake_on_break ? KeyQueue::Until::break_only : KeyQueue::Until::deadline, deadline);
    }
}

}  // namespace glyphpad
