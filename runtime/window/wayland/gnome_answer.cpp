/*
 * Turns the store's answers into steps for the window. follow() takes the answers in order, passes
 * each through the keeper, sends the clearing of a Deny, and sets the bus wait anew at the end.
 */
#include "runtime/window/wayland/gnome_answer.hpp"

#include <unistd.h>

#include "runtime/process/write_all.hpp"

namespace glyphpad::window {

namespace {

void say(const char* text) { write_all(STDERR_FILENO, std::string("glyphpad-window: ") + text + "\n"); }

}  // namespace

GnomeAnswer::GnomeAnswer(std::function<void()> news) : watch_(std::move(news)) { watch_bus(); }

void GnomeAnswer::watch_bus() { watch_.watch(store_.descriptor(), store_.events()); }

std::vector<GnomeAnswer::Step> GnomeAnswer::follow() {
    std::vector<Step> steps;
    for (const StoredAnswer answer : store_.take_news()) {
        Step step;
        // Both are read before learnt() overwrites them; the flags below compare the state before
        // and after.
        const bool was_denied = answer_.denied();
        const StoredAnswer before = answer_.answer();
        switch (answer_.learnt(answer)) {
            case ShortcutsAnswerKeeper::Action::clear_deny:
                say("GNOME's stored answer is Deny: its shortcuts act over the toy; the toy stays black, clears the "
                    "answer and asks again");
                // This only sends the request. Its outcome comes as a later answer, which is what
                // leads to ask_again.
                store_.clear_deny();
                break;
            case ShortcutsAnswerKeeper::Action::ask_again:
                say("GNOME's Deny cleared: asking again to hold the shortcuts");
                step.ask_again = true;
                break;
            case ShortcutsAnswerKeeper::Action::nothing:
                if (answer == StoredAnswer::allow && before != StoredAnswer::allow)
                    say("GNOME's stored answer is Allow: the shortcuts are held, and Super+Escape is undone as "
                        "soon as GNOME says it gave them back");
                break;
        }
        // A Deny followed by none gives deny_began, then ask_again with deny_lifted still false:
        // only an Allow ends the denied state.
        step.deny_lifted = was_denied && !answer_.denied();
        step.deny_began = !was_denied && answer_.denied();
        step.answer_changed = answer_.answer() != before;
        steps.push_back(step);
    }
    // The bus's descriptor changes only when the bus goes away.
    watch_bus();
    return steps;
}

}  // namespace glyphpad::window
