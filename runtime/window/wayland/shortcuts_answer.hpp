// What the toy does about GNOME's answer to its request to hold the
// keyboard's shortcuts (the Wayland shortcuts inhibitor).
//
// GNOME asks the user once, in its dialog "Allow inhibiting shortcuts"
// (Deny | Allow; Escape on it is Deny), and keeps the answer in its
// permission store under the toy's desktop entry. Super+Escape gives the
// shortcuts back and tells only the inhibitor (SDL's hears nothing): the
// inhibitor stays, out of force. So:
// - while the stored answer is Allow, the inhibitor may be made again (the
//   old one destroyed, a new one made, which GNOME grants from the store
//   without asking): the toy's own inhibitor hears GNOME say that
//   Super+Escape took it out of force, and is made again at once (see
//   wayland/shortcuts_inhibitor.hpp);
// - a stored Deny is never final: it is cleared from the store and the
//   inhibitor asked for again, so that GNOME shows its dialog again; from the
//   Deny until an Allow the toy does not play (its window is black);
// - with no stored answer nothing is asked again by the toy itself: each
//   request would show the dialog once more.
#pragma once

namespace glyphpad::window {

enum class StoredAnswer {
    unknown,  // not asked yet, or no permission store to ask
    none,     // the store holds no answer for the toy
    allow,
    deny,
};

class ShortcutsAnswerKeeper {
public:
    // What to do at once about an answer that was just learnt: a Deny is
    // cleared from the store, and once it is gone the inhibitor is asked for
    // again (GNOME then shows its dialog again).
    enum class Action { nothing, clear_deny, ask_again };

    Action learnt(StoredAnswer answer);
    StoredAnswer answer() const { return answer_; }
    // Whether the toy is kept from playing: from a Deny until an Allow,
    // through the moments when the Deny is cleared and GNOME has not shown
    // its dialog again yet.
    bool denied() const { return denied_; }

    // Whether the inhibitor may be made again without GNOME asking the
    // user: only while the stored answer is Allow.
    bool renewals_allowed() const { return answer_ == StoredAnswer::allow; }

private:
    StoredAnswer answer_ = StoredAnswer::unknown;
    bool denied_ = false;
};

const char* describe(StoredAnswer answer);

}  // namespace glyphpad::window
