// std::source_location for clang before 15: libstdc++'s <source_location>
// needs __builtin_source_location, which those compilers lack, and then
// declares nothing; libc++ 14 (emscripten's) has no <source_location> at all.
// The fuzz build force-includes this header (only when the compiler needs
// it), the browser build includes it from its own <source_location>
// (runtime/web/compat). Both get an equivalent built on the older
// __builtin_FILE/LINE/COLUMN/FUNCTION, which clang evaluates at the
// outermost call site just as the standard type does.
#pragma once

#if defined(__clang__) && !__has_builtin(__builtin_source_location)
#include <cstdint>

namespace std {

struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             std::uint_least32_t line = __builtin_LINE(),
                                             std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        source_location where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        where.column_ = column;
        return where;
    }

    constexpr source_location() noexcept = default;

    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};

}  // namespace std

#endif
