// While the toy runs, systemd-logind does not act on the power, suspend and
// hibernate keys: the toy holds logind's blocking inhibitor lock for them.
// The lid is left to logind: a laptop closed while the toy runs sleeps as it
// always does (and shows its lock screen on waking), rather than play on in
// a bag. Refused (by the system's policy, or no logind on the system bus) or
// unanswered, the toy holds nothing, says so on standard error, and the keys
// do what they always do; so without a system bus or without sd-bus at build
// time, but silently. The lock ends with the process.
#pragma once

namespace glyphpad::window {

// What the toy asks logind to hold off.
inline constexpr const char* held_off_keys = "handle-power-key:handle-suspend-key:handle-hibernate-key";

// How long logind has to answer before the toy goes on without the lock.
inline constexpr int inhibitor_timeout_ms = 1000;

// Asks logind for the lock on a thread of its own, so that the window's
// first frames never wait for the answer, which comes within
// inhibitor_timeout_ms; a refusal, or no answer, is said on standard error.
void inhibit_power_keys();

}  // namespace glyphpad::window
