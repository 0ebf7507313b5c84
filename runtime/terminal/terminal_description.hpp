// What the terminal's own description (its terminfo entry for $TERM) says
// about its keys: the keypad transmit strings, and the key sequences it names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/key_sequences.hpp"

namespace glyphpad {

struct TerminalDescription {
    bool found = false;      // $TERM has an entry
    std::string keypad_on;   // smkx; empty where the entry has none
    std::string keypad_off;  // rmkx
    // Whether it may be asked what it speaks: not the Linux console (which
    // reads the questions as colour changes) nor a dumb terminal.
    bool may_ask = true;
    // Sequences the entry names that the built-in tables do not know.
    std::vector<NamedSequence> keys;
};

// Reads the entry for `term` (nullptr or empty: none) with ncurses' terminfo
// library; without it, or without an entry, nothing is found. Where there is
// no entry, the keypad strings are the standard pair, except on the Linux
// console and dumb terminals.
TerminalDescription describe_terminal(const char* term);

// What a key capability names on a terminal of this family: kf1 to kf63,
// the cursor, editing and keypad keys, their shifted and modified forms
// (kLFT, kUP5, ...). nullopt for other names.
enum class KeyFamily { xterm, rxvt };  // rxvt: also the Linux console
KeyFamily key_family(std::string_view term);
std::optional<keys::KeyWithMods> key_of_capability(std::string_view name, KeyFamily family);

// The capability names key_of_capability knows, to look up in an entry.
const std::vector<std::string>& key_capability_names();

// Keeps only the sequences that the built-in tables give up as unknown:
// where they know a sequence, they keep the last word.
std::vector<NamedSequence> sequences_unknown_to_the_tables(std::vector<NamedSequence> named);

}  // namespace glyphpad
