#include "display/program_state.hpp"
#include "display/routines.hpp"
#include "runtime/core/tone_service.hpp"

namespace glyphpad {

namespace {
constexpr float key_tone_ticks = 1.0f;
}

void key_tone_step(std::int16_t code) {
    if (sound_on != 1) return;
    play_tone(tone_frequency(code), key_tone_ticks);
}

}  // namespace glyphpad
