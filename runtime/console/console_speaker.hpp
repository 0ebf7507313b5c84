// The PC speaker of the Linux console: the console's sound ioctl (KIOCSOUND)
// takes the PC timer's divisor itself. A thread of its own times the tones
// on the same pure timeline as the program's, sounds each one with its
// divisor and switches the speaker off (0) when it ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/core/tone_timing.hpp"
#include "runtime/sound/sound_output.hpp"

namespace glyphpad::console {

// Whether the console open as `fd` has a speaker: the sound ioctl answers,
// and a device takes its tones (without one, the pcspkr module say, the
// kernel silently ignores the ioctl).
bool console_has_speaker(int fd);

class ConsoleSpeaker final : public SoundOutput {
public:
    // What sounds the speaker: a divisor, or 0 for off.
    using Sound = std::function<void(std::uint16_t divisor)>;

    // The speaker of the console open as `console_fd`.
    explicit ConsoleSpeaker(int console_fd);
    explicit ConsoleSpeaker(Sound sound);
    // The speaker off, the thread ended.
    ~ConsoleSpeaker() override;
    ConsoleSpeaker(const ConsoleSpeaker&) = delete;
    ConsoleSpeaker& operator=(const ConsoleSpeaker&) = delete;

    void play(std::uint16_t divisor, std::uint32_t steps) override;
    void silence() override;

private:
    void run();
    // What the speaker should do now: called with the lock held.
    void follow_timeline();

    Sound sound_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ToneTimeline timeline_;
    // The tone the speaker sounds, known by its end; -1 when it is off.
    std::int64_t sounding_end_ = -1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace glyphpad::console
