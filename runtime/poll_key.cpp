#include "runtime/poll_key.hpp"

#include "runtime/host.hpp"
#include "runtime/key_queue.hpp"
#include "runtime/stop.hpp"

namespace glyphpad {

namespace {

// The extended key codes that poll_key reports; the others are removed unseen.
bool is_reported_extended(int e) {
    return e == 3 || e == 15 || (e >= 16 && e <= 25) || (e >= 30 && e <= 38) || (e >= 44 && e <= 50) ||
           (e >= 59 && e <= 68) || (e >= 71 && e <= 73) || e == 75 || e == 77 || (e >= 79 && e <= 140);
}

KeyString report(PcKey key) {
    switch (key.kind) {
        case PcKey::Kind::character:
            // 224 and 240 typed as characters mark extended keys on a PC and
            // 253 is never reported.
            if (key.code == 0 || key.code == 224 || key.code == 240 || key.code == 253) return {};
            return KeyString::character(key.code);
        case PcKey::Kind::extended:
            return is_reported_extended(key.code) ? KeyString::extended(key.code) : KeyString{};
        case PcKey::Kind::unknown:
        case PcKey::Kind::break_key:
            return {};
    }
    return {};
}

}  // namespace

KeyString poll_key() {
    if (host().input_redirected()) {
        InputByte input = host().read_input_byte();
        switch (input.status) {
            case InputByte::Status::byte: return KeyString::character(input.value);
            case InputByte::Status::end: stop_program(0);
            case InputByte::Status::interrupted: return {};
        }
    }
    if (auto key = key_queue().pop()) return report(*key);
    return {};
}

}  // namespace glyphpad
