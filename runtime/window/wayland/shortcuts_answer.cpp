/*
 * Decides what to do about each stored answer from the one before it. Deny, none, none, Allow
 * gives clear_deny, ask_again, nothing, nothing.
 */
#include "runtime/window/wayland/shortcuts_answer.hpp"

namespace glyphpad::window {

ShortcutsAnswerKeeper::Action ShortcutsAnswerKeeper::learnt(StoredAnswer answer) {
    const StoredAnswer before = answer_;
    answer_ = answer;
    if (answer == StoredAnswer::deny) denied_ = true;
    // The answer none leaves denied_ as it is, so the toy stays black between the clearing and an
    // Allow.
    if (answer == StoredAnswer::allow) denied_ = false;
    if (answer == StoredAnswer::deny) return Action::clear_deny;
    if (answer == StoredAnswer::none && before == StoredAnswer::deny) return Action::ask_again;
    return Action::nothing;
}

const char* describe(StoredAnswer answer) {
    switch (answer) {
        case StoredAnswer::unknown: return "unknown";
        case StoredAnswer::none: return "none";
        case StoredAnswer::allow: return "Allow";
        case StoredAnswer::deny: return "Deny";
    }
    return "unknown";
}

}  // namespace glyphpad::window
