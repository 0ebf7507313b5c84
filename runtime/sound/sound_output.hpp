// The speaker on the computer's sound system: PC-timer tones as square waves.
// start() returns at once; the device is opened on the sound thread. Without a
// device, or after it fails, every call still works and nothing is heard.
#pragma once

#include <cstdint>
#include <memory>

namespace glyphpad {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Queues a tone of 1193180 / divisor Hz lasting `steps` steps of
    // 2048 / 1193180 s, joined without a gap to the tone before it when that
    // one is still sounding. divisor 0 is a silent tone of the same length.
    virtual void play(std::uint16_t divisor, std::uint32_t steps) = 0;

    // Cuts the sounding tone at once and drops the queued ones.
    virtual void silence() = 0;
};

// The default sound device (ALSA "default"), or a silent stand-in when the
// program was built without ALSA.
std::unique_ptr<SoundOutput> start_default_sound_output();

}  // namespace glyphpad
