// GNOME's answer for the toy's shortcuts inhibitor, followed beside the
// containment keeper, only where the compositor is GNOME Shell: the
// permission store's answers are learnt as the store sends them (see
// shortcuts_answer.hpp), a stored Deny is cleared from the store, standard
// error says what the answer means for the toy, and the window host is told
// what its window must do about each answer. The window host carries that
// out; the inhibitor itself is the keeper's, renewed while the answer is
// Allow.
//
// The store's answers come in on the session bus. Its descriptor is waited
// on by a thread of its own (DescriptorWatch), which tells the SDL thread
// when there is news; so the toy sleeps in SDL's event wait until the store
// has something to say, or a call to it times out.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/window/descriptor_watch.hpp"
#include "runtime/window/wayland/gnome_shortcuts_permission.hpp"
#include "runtime/window/wayland/shortcuts_answer.hpp"

namespace glyphpad::window {

class GnomeAnswer {
public:
    // What the window must do about one answer, in the order the answers
    // came.
    struct Step {
        bool deny_began = false;   // the window goes black and deaf
        bool deny_lifted = false;  // the window plays again: everything repainted
        // The Deny is gone from the store: the inhibitor is asked for again,
        // in a new window (GNOME keeps the last answer with a window).
        bool ask_again = false;
        bool answer_changed = false;  // the keeper decides again (renewals follow Allow)
    };

    // Connects to the session bus and asks the store for the answer;
    // `news` runs on another thread whenever the bus has something to be
    // taken, and must wake the SDL thread (which then calls follow()).
    explicit GnomeAnswer(std::function<void()> news);

    // On the SDL thread, whenever its event loop wakes: what came from the
    // store, followed.
    std::vector<Step> follow();
    // When follow() must run even without news: a call to the store that
    // may time out. Nothing while no call waits.
    std::optional<std::chrono::steady_clock::time_point> due() const { return store_.timeout(); }

    // From a Deny until an Allow (see ShortcutsAnswerKeeper::denied).
    bool denied() const { return answer_.denied(); }
    // Whether the inhibitor may be made again without GNOME asking the user.
    bool renewals_allowed() const { return answer_.renewals_allowed(); }

private:
    // The next wait on the bus, as the bus now needs it.
    void watch_bus();

    ShortcutsAnswerKeeper answer_;
    GnomeShortcutsPermission store_;
    DescriptorWatch watch_;
};

}  // namespace glyphpad::window
