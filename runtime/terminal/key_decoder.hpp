// Terminal bytes in, PC key presses out. Pure: no file descriptor, clock or thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyboard/pc_key.hpp"

namespace glyphpad {

class KeyDecoder {
public:
    // A lone ESC is the Esc key once no further byte has followed for this long.
    static constexpr std::chrono::milliseconds lone_esc_timeout{25};

    // Appends to `out` every key that these bytes complete. Bytes of an
    // unfinished sequence are held until more bytes come or expire() is called.
    void feed(std::string_view bytes, std::vector<PcKey>& out);

    // True while bytes of an unfinished sequence are held.
    bool pending() const;

    // No byte has come for lone_esc_timeout: take what is held as it stands.
    void expire(std::vector<PcKey>& out);

private:
    std::string held_;
};

}  // namespace glyphpad
