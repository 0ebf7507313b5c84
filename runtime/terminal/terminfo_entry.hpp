// One terminal's terminfo entry, read with ncurses' terminfo library. Kept
// apart: the library's header defines a macro for every capability name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace glyphpad {

class TerminfoEntry {
public:
    // The entry for `term`; nothing where there is none, or the program was
    // built without the library.
    static std::optional<TerminfoEntry> load(std::string_view term);

    // A string capability, extended names (kUP5) included; empty where the
    // entry has none.
    std::string string(std::string_view capability) const;

    TerminfoEntry(TerminfoEntry&&) noexcept;
    TerminfoEntry& operator=(TerminfoEntry&&) noexcept;
    ~TerminfoEntry();

private:
    struct Loaded;
    explicit TerminfoEntry(std::unique_ptr<Loaded> loaded);
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace glyphpad
