// The tones as the sound device plays them: the program's tone timeline, a
// fixed lead later.
//
// The program hands each tone over when it starts on its timeline. A tone
// that joins the one before it is handed over only moments before that one
// ends (play_tone waits until one step is left). Were the device to play
// what the timeline plays now, the sound thread would have those moments to
// get the next tone's samples into the device, and one late wake-up under
// load would leave a gap. So the device plays the timeline `lead` late: a
// sound that starts from silence is preceded by silence up to the lead, and
// the sound thread writes only the samples the timeline has already
// reached. Every sample written is then decided (the next tone is known, or
// known not to follow at once), and the device holds about `lead` of sound
// ahead: the sound thread may wake up that late without a gap. Nothing the
// program sees changes; the tone is heard `lead` after play_tone.
//
// Pure: no clock, no device, no threads. Times are nanoseconds on one
// steady clock of the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// The sound thread's side: the samples of the timeline, `lead` late.
class ToneStream {
public:
    ToneStream(std::uint32_t sample_rate, std::int64_t lead);

    std::uint32_t sample_rate() const { return synth_.sample_rate(); }
    // The lead in whole samples.
    std::size_t lead_samples() const;

    // Tones in the order they were placed.
    void add(const TimedTone& tone);
    // Drops every tone, sounding or waiting; the next sound starts afresh.
    void cut();
    // The device holds nothing any more: it was stopped, or it ran dry. The
    // next sound, or the rest of the sounding one, follows a new lead of
    // silence.
    void device_stopped();

    // Nothing sounds or waits: render_due() gives nothing until the next add().
    bool idle() const;

    // The samples the timeline has reached by `now` and that were not given
    // before, at most out.size(); returns how many it wrote. The silences
    // between tones that do not join are zeros. A sound that starts afresh
    // is placed so that it is heard `lead` after its start, taking the
    // device's first written sample to be heard at `now`.
    std::size_t render_due(std::span<std::int16_t> out, std::int64_t now);

private:
    // Samples from the anchor to `time`, rounded down.
    std::int64_t sample_at(std::int64_t time) const;
    // Gives the first waiting tone, and the ones joined to it, to the synth.
    void start_waiting();

    ToneSynth synth_;
    std::int64_t lead_;
    // Tones not yet given to the synth. The first of them follows a silence.
    std::deque<TimedTone> waiting_;
    bool anchored_ = false;    // sample 0 is set: a sound is going on
    std::int64_t anchor_ = 0;  // the timeline time of sample 0
    std::int64_t given_ = 0;   // samples given since sample 0, zeros owed aside
    std::size_t zeros_owed_ = 0;  // silence to give before anything else
};

}  // namespace glyphpad
