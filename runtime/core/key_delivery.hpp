// The keyboard side's one way in: each host hands every key stroke it sees
// here, on its one keyboard thread. The break is raised at once and never
// queued; Ctrl+\ goes through the hold rule; every other key is queued.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"

namespace glyphpad {

enum class Delivered : std::uint8_t { nothing, key, break_request };

// `key` as the PC keyboard gave it (nothing for a discarded chord or a
// modifier alone); `others`, whether the host sees other keys down (see
// stop_key_hold.hpp). With `queue_keys` false (standard input redirected:
// the keyboard only stops the program) no key is queued, the break still is.
Delivered deliver_key_stroke(keys::Stroke stroke, std::optional<PcKey> key, std::int64_t now_ns,
                             keys::OtherKeys others, bool queue_keys = true);

// A host that sees releases wakes at this time, when a stop key hold is in
// progress, and calls deliver_due_hold with the keys it sees down then.
std::optional<std::int64_t> stop_hold_deadline();
Delivered deliver_due_hold(std::int64_t now_ns, keys::OtherKeys others);
// The same deadline as a poll() timeout from `now_ns`: -1 when there is none.
int stop_hold_timeout_ms(std::int64_t now_ns);

// A host that lost the keyboard (its page lost the focus or was hidden) sees
// no key go up from then on: a hold in progress ends there, with no break.
void cancel_stop_key_hold();

// From the program's thread as the stop begins: the stop keys do nothing from
// then on, so that neither ends the final wait for a key, and neither does a
// key's repeat: only a new press does.
void discard_stop_keys();
// Whether the program's stop has begun (its reports and final wait).
bool stop_begun();

// For the tests: as at the start of a run.
void reset_key_delivery();

}  // namespace glyphpad
