// The console speaker's thread: what it tells the speaker, in which order.
#include "runtime/console/console_speaker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace glyphpad::console {
namespace {

// The speaker's commands as they came.
class Recorder {
public:
    ConsoleSpeaker::Sound sound() {
        return [this](std::uint16_t divisor) {
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(divisor);
            }
            changed_.notify_all();
        };
    }
    // The commands once there are `count` of them (or after a generous bound).
    std::vector<std::uint16_t> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return commands_.size() >= count; });
        return commands_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint16_t> commands_;
};

TEST(ConsoleSpeaker, EachToneSoundsItsDivisorAndEndsWithTheSpeakerOff) {
    Recorder recorder;
    ConsoleSpeaker speaker(recorder.sound());
    // Two tones back to back, and a silent one between them and a third. Each
    // lasts about 50 ms, so that a thread started late on a busy machine still
    // finds the first one sounding.
    speaker.play(32248, 30);
    speaker.play(10026, 30);
    speaker.play(0, 30);
    speaker.play(17546, 30);
    EXPECT_EQ(recorder.wait_for(7), (std::vector<std::uint16_t>{32248, 0, 10026, 0, 0, 17546, 0}));
}

TEST(ConsoleSpeaker, SilenceSwitchesTheSpeakerOffAtOnceAndDropsTheWaitingTones) {
    Recorder recorder;
    {
        ConsoleSpeaker speaker(recorder.sound());
        speaker.play(32248, 60000);  // about 100 s
        speaker.play(10026, 60000);
        EXPECT_EQ(recorder.wait_for(1), std::vector<std::uint16_t>{32248});
        speaker.silence();
        EXPECT_EQ(recorder.wait_for(2), (std::vector<std::uint16_t>{32248, 0}));
    }
    // Ending it switches the speaker off once more, and nothing else.
    EXPECT_EQ(recorder.wait_for(3), (std::vector<std::uint16_t>{32248, 0, 0}));
}

}  // namespace
}  // namespace glyphpad::console
