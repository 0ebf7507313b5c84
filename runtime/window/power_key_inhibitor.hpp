// While the toy runs, systemd-logind does not act on the power, suspend and
// hibernate keys nor on the lid: the toy holds logind's blocking inhibitor
// lock for them. Without logind (or built without libsystemd's sd-bus, or
// refused by the system's policy) it holds nothing and the keys do what
// they always do. The lock ends with the process.
#pragma once

namespace glyphpad::window {

// Asks logind for the lock; whether it holds it.
bool inhibit_power_keys();

}  // namespace glyphpad::window
