/*
 * Keeps the last stored answer and decides what each new one calls for, on a clock the caller
 * passes in. learnt() notes when an Allow began, and the renewal times are worked out from that
 * moment.
 */
#include "runtime/window/shortcuts_answer.hpp"

namespace glyphpad::window {

ShortcutsAnswerKeeper::Action ShortcutsAnswerKeeper::learnt(StoredAnswer answer, Clock::time_point now) {
    const StoredAnswer before = answer_;
    answer_ = answer;
    if (answer == StoredAnswer::deny) denied_ = true;
    if (answer == StoredAnswer::allow) denied_ = false;
    // Only a change to Allow starts the interval; a repeated Allow leaves last_renewal_ alone, so
    // repeats cannot keep pushing the next renewal back.
    if (answer == StoredAnswer::allow && before != StoredAnswer::allow) last_renewal_ = now;
    if (answer == StoredAnswer::deny) return Action::clear_deny;
    if (answer == StoredAnswer::none && before == StoredAnswer::deny) return Action::ask_again;
    return Action::nothing;
}

std::optional<ShortcutsAnswerKeeper::Clock::time_point> ShortcutsAnswerKeeper::next_renewal() const {
    if (answer_ != StoredAnswer::allow) return std::nullopt;
    return last_renewal_ + renew_every;
}

bool ShortcutsAnswerKeeper::renewal_due(Clock::time_point now) const {
    const auto next = next_renewal();
    return next && now >= *next;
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
