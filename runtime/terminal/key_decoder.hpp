// Terminal bytes in, PC key presses out. Pure: no file descriptor, clock or thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyboard/pc_key.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"

namespace glyphpad {

// A key sequence the terminal's own description names (terminfo) and the
// built-in tables do not know.
struct NamedSequence {
    std::string bytes;
    keys::KeyWithMods key;
};

// The terminal's answers to the queries sent at start, as seen so far.
struct TerminalReplies {
    bool keyboard_flags = false;     // CSI ? flags u: it speaks the kitty keyboard protocol
    bool device_attributes = false;  // CSI ? ... c: every terminal answers this one, last
};

class KeyDecoder {
public:
    KeyDecoder() = default;
    // `extra` is looked at for sequences the built-in tables give up as
    // unknown; it must outlive the decoder.
    explicit KeyDecoder(const std::vector<NamedSequence>* extra) : extra_(extra) {}

    // A lone ESC is the Esc key once no further byte has followed for this long.
    static constexpr std::chrono::milliseconds lone_esc_timeout{25};

    // Appends to `out` every key that these bytes complete. Bytes of an
    // unfinished sequence are held until more bytes come or expire() is called.
    void feed(std::string_view bytes, std::vector<PcKey>& out);

    // True while bytes of an unfinished sequence are held.
    bool pending() const;

    // No byte has come for lone_esc_timeout: take what is held as it stands.
    void expire(std::vector<PcKey>& out);

    // The replies decoded so far (they are never keys).
    const TerminalReplies& replies() const { return replies_; }

private:
    void decode_held(bool at_end, std::vector<PcKey>& out);

    std::string held_;
    const std::vector<NamedSequence>* extra_ = nullptr;
    TerminalReplies replies_;
};

}  // namespace glyphpad
