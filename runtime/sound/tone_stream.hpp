// The tones as the sound device plays them: each tone written ahead, as soon
// as it is placed.
//
// Once a tone is placed on the program's timeline its samples are known,
// and only a silence can cut them, so they go to the device at once: a
// sound that starts from silence is heard as soon as the device can play
// it, and the device holds the rest of the tone. A tone that joins the one
// before it is placed when its key is taken (play_tone hands it over before
// it waits for the sounding tone), so it is known long before the join.
//
// One thing is not known ahead: whether a tone is the last of its sound,
// which decides its last millisecond (a fade out before silence, straight
// on into a joined tone). Those few samples are held back until the
// timeline is within `decide_margin` of the tone's end. The device then
// still holds that margin of sound, so a sound thread or a timer that wakes
// up that late leaves no gap. A tone that joins after its sound's end was
// decided follows the fade out at once, faded in: no silence between them.
//
// Tones that do not join keep the timeline's silence between them while the
// device still plays; once the device has stopped or run dry, the next
// sound starts afresh.
//
// Pure: no clock, no device, no threads. Times are nanoseconds on one
// steady clock of the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "runtime/sound/tone_synth.hpp"

namespace glyphpad {

// A tone with its place on the timeline.
struct TimedTone {
    std::uint16_t divisor = 0;  // as ToneSynth::queue
    std::uint32_t steps = 0;
    std::int64_t start = 0;  // when it starts on the timeline
    bool joined = false;     // it starts as the tone before it ends
};

// The program's side: where each tone falls on the timeline. A tone handed
// over while the ones before it still sound starts when they end; otherwise
// it starts when it is handed over.
class ToneStarts {
public:
    TimedTone place(std::uint16_t divisor, std::uint32_t steps, std::int64_t now);
    // The sounding tone is cut and the waiting ones dropped.
    void silence();

private:
    std::int64_t end_ = 0;  // when the last tone placed ends
    bool placed_ = false;   // any tone since the start or the last silence
};

// The sound thread's side: the samples of the tones placed so far.
class ToneStream {
public:
    ToneStream(std::uint32_t sample_rate, std::int64_t decide_margin);

    std::uint32_t sample_rate() const { return synth_.sample_rate(); }

    // Tones in the order they were placed.
    void add(const TimedTone& tone);
    // Drops every tone, sounding or waiting; the next sound starts afresh.
    void cut();
    // The device holds nothing any more: it was stopped, or it ran dry. The
    // next sound after a silence starts afresh.
    void device_stopped();

    // Every sample of the tones added so far has been given: render() gives
    // nothing until the next add().
    bool idle() const;
    // Whether render() has samples to give at `now`.
    bool ready(std::int64_t now) const;
    // When render() will have samples again without another add(): the
    // time the last tone's ending is decided. Nothing when nothing is held.
    std::optional<std::int64_t> next_due() const;

    // The samples known by `now` that were not given before, at most
    // out.size(); returns how many it wrote.
    std::size_t render(std::span<std::int16_t> out, std::int64_t now);

private:
    // Samples from the anchor to `time`, rounded down.
    std::int64_t sample_at(std::int64_t time) const;
    // Samples of the synth's that must wait at `now`.
    std::int64_t held_back(std::int64_t now) const;
    // Gives the first waiting tone, and the ones joined to it, to the synth.
    void start_waiting();

    ToneSynth synth_;
    std::int64_t decide_margin_;
    // Tones not yet given to the synth. The first of them follows a silence,
    // or a sound whose end was decided before it came.
    std::deque<TimedTone> waiting_;
    std::int64_t last_end_ = 0;  // when the last tone added ends on the timeline
    bool anchored_ = false;      // sample 0 is set: the device plays a sound
    std::int64_t anchor_ = 0;    // the timeline time of sample 0
    std::int64_t given_ = 0;     // samples given since sample 0
    std::int64_t zeros_owed_ = 0;  // silence to give before the next tone
};

}  // namespace glyphpad
