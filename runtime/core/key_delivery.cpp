#include "runtime/core/key_delivery.hpp"

#include <atomic>

#include "runtime/core/key_queue.hpp"

namespace glyphpad {

namespace {

// The keyboard thread's own: only it feeds the rule.
keys::StopKeyHold stop_key_hold;
std::atomic<bool> stop_keys_discarded{false};

Delivered deliver(std::optional<PcKey> key, bool queue_keys) {
    if (!key) return Delivered::nothing;
    if (key->kind == PcKey::Kind::break_key) {
        if (stop_keys_discarded.load()) return Delivered::nothing;
        key_queue().request_break();
        return Delivered::break_request;
    }
    if (!queue_keys) return Delivered::nothing;
    key_queue().push(*key);
    return Delivered::key;
}

}  // namespace

Delivered deliver_key_stroke(keys::Stroke stroke, std::optional<PcKey> key, std::int64_t now_ns,
                             keys::OtherKeys others, bool queue_keys) {
    if (stop_keys_discarded.load()) {
        // At the final wait Ctrl+\ is thrown away with its repeats, as the break is.
        if (key && key->kind == PcKey::Kind::held_stop) {
            stop_key_hold.reset();
            return Delivered::nothing;
        }
        // The key that ends the final wait is a new press. A key held since
        // before the stop repeats on into it: \ after the stop's Ctrl was let
        // go first, a letter held through Ctrl+Pause. A terminal's reports
        // cannot say which they are, and still count.
        if (stroke == keys::Stroke::repeat) return Delivered::nothing;
    }
    return deliver(stop_key_hold.take(stroke, key, now_ns, others), queue_keys);
}

std::optional<std::int64_t> stop_hold_deadline() { return stop_key_hold.deadline(); }

Delivered deliver_due_hold(std::int64_t now_ns, keys::OtherKeys others) {
    return deliver(stop_key_hold.due(now_ns, others), true);
}

int stop_hold_timeout_ms(std::int64_t now_ns) {
    const std::optional<std::int64_t> deadline = stop_key_hold.deadline();
    if (!deadline) return -1;
    if (*deadline <= now_ns) return 0;
    return static_cast<int>((*deadline - now_ns + 999'999) / 1'000'000);
}

void cancel_stop_key_hold() { stop_key_hold.reset(); }

void discard_stop_keys() { stop_keys_discarded.store(true); }

bool stop_begun() { return stop_keys_discarded.load(); }

void reset_key_delivery() {
    stop_key_hold.reset();
    stop_keys_discarded.store(false);
}

}  // namespace glyphpad
