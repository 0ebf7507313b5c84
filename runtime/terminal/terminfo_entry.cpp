#include "runtime/terminal/terminfo_entry.hpp"

#if GLYPHPAD_HAVE_TERMINFO
#include <curses.h>
#include <term.h>
#endif

namespace glyphpad {

struct TerminfoEntry::Loaded {
#if GLYPHPAD_HAVE_TERMINFO
    TERMINAL* terminal = nullptr;
    ~Loaded() {
        if (terminal != nullptr) del_curterm(terminal);
    }
#endif
};

TerminfoEntry::TerminfoEntry(std::unique_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {}
TerminfoEntry::TerminfoEntry(TerminfoEntry&&) noexcept = default;
TerminfoEntry& TerminfoEntry::operator=(TerminfoEntry&&) noexcept = default;
TerminfoEntry::~TerminfoEntry() = default;

std::optional<TerminfoEntry> TerminfoEntry::load(std::string_view term) {
#if GLYPHPAD_HAVE_TERMINFO
    if (term.empty()) return std::nullopt;
    const std::string name(term);
    int error = 0;
    // No descriptor: the entry is all we want, not the terminal's size.
    if (setupterm(name.c_str(), -1, &error) != OK) return std::nullopt;
    auto loaded = std::make_unique<Loaded>();
    loaded->terminal = cur_term;
    return TerminfoEntry(std::move(loaded));
#else
    (void)term;
    return std::nullopt;
#endif
}

std::string TerminfoEntry::string(std::string_view capability) const {
#if GLYPHPAD_HAVE_TERMINFO
    set_curterm(loaded_->terminal);
    const std::string name(capability);
    const char* value = tigetstr(name.c_str());
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
#else
    (void)capability;
    return {};
#endif
}

}  // namespace glyphpad
