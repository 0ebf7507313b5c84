// Terminal bytes in, PC key presses out. Pure: no file descriptor, clock or thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyboard/pc_key.hpp"
#include "runtime/keyboard/pc_keyboard.hpp"
#include "runtime/keyboard/stop_key_hold.hpp"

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

// A key and how it was struck: a report (a press or a repeat, the terminal
// does not say), or, for Ctrl+\ in kitty's protocol with event types, its
// press, repeat or release.
struct DecodedKey {
    PcKey key;
    keys::Stroke stroke;
    friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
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
    void feed(std::string_view bytes, std::vector<DecodedKey>& out);
    // The same, the keys alone (no releases).
    void feed(std::string_view bytes, std::vector<PcKey>& out);

    // True while bytes of an unfinished sequence are held.
    bool pending() const;

    // No byte has come for lone_esc_timeout: take what is held as it stands.
    void expire(std::vector<DecodedKey>& out);
    void expire(std::vector<PcKey>& out);

    // The same, with the times the bytes came, from any steady clock, in
    // nanoseconds: the timeout is the decoder's to keep. Bytes that come at
    // `now_ns` first let what is held expire if its time has passed (a
    // reader that woke late), then are decoded as feed() decodes them; an
    // empty read restarts no wait.
    void feed_at(std::string_view bytes, std::int64_t now_ns, std::vector<DecodedKey>& out);
    // When what is held expires if no byte comes first; nothing when nothing is held.
    std::optional<std::int64_t> deadline() const;
    // The time is now `now_ns`, and no byte came: what is held expires if its
    // time has come.
    void wait_until(std::int64_t now_ns, std::vector<DecodedKey>& out);

    // The replies decoded so far (they are never keys).
    const TerminalReplies& replies() const { return replies_; }

private:
    void decode_held(bool at_end, std::vector<DecodedKey>& out);

    std::string held_;
    std::int64_t last_bytes_ns_ = 0;  // when the held bytes' last read came
    const std::vector<NamedSequence>* extra_ = nullptr;
    TerminalReplies replies_;
};

}  // namespace glyphpad
