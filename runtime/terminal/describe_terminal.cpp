// The terminal's description from its terminfo entry.
#include "runtime/terminal/terminal_description.hpp"
#include "runtime/terminal/terminfo_entry.hpp"

namespace glyphpad {

namespace {

// The standard keypad transmit pair, for a terminal without an entry.
constexpr std::string_view standard_keypad_on = "\x1b[?1h\x1b=";
constexpr std::string_view standard_keypad_off = "\x1b[?1l\x1b>";

bool is_console_or_dumb(std::string_view term) { return term == "linux" || term == "dumb"; }

}  // namespace

TerminalDescription describe_terminal(const char* term) {
    TerminalDescription d;
    const std::string_view name = term ? term : "";
    d.may_ask = !is_console_or_dumb(name);
    if (auto entry = TerminfoEntry::load(name)) {
        d.found = true;
        d.keypad_on = entry->string("smkx");
        d.keypad_off = entry->string("rmkx");
        const KeyFamily family = key_family(name);
        std::vector<NamedSequence> named;
        for (const std::string& capability : key_capability_names()) {
            std::string bytes = entry->string(capability);
            if (bytes.empty()) continue;
            if (auto key = key_of_capability(capability, family)) named.push_back({std::move(bytes), *key});
        }
        d.keys = sequences_unknown_to_the_tables(std::move(named));
        return d;
    }
    if (!name.empty() && d.may_ask) {
        d.keypad_on = standard_keypad_on;
        d.keypad_off = standard_keypad_off;
    }
    return d;
}

}  // namespace glyphpad
