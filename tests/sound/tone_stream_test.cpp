#include "runtime/sound/tone_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace glyphpad {
namespace {

constexpr std::uint32_t rate = 48000;
constexpr std::int64_t ms = 1'000'000;  // ns
constexpr std::int64_t margin = 10 * ms;  // a sound's end is decided this long before it
constexpr std::uint32_t steps = 33;  // one key's tone: 56.64 ms
// One key's tone, and one step of it, in nanoseconds (rounded down).
constexpr std::int64_t tone_ns = std::int64_t{steps} * 2048 * 1'000'000'000 / 1193180;
constexpr std::int64_t step_ns = std::int64_t{2048} * 1'000'000'000 / 1193180;
constexpr std::uint16_t low = 20572;   // 58 Hz
constexpr std::uint16_t high = 11934;  // 100 Hz

std::size_t samples(std::int64_t ns) { return static_cast<std::size_t>(ns * rate / 1'000'000'000); }

// What the stream gives when asked at each time, appended.
class Recording {
public:
    explicit Recording(ToneStream& stream) : stream_(stream) {}

    std::size_t at(std::int64_t now) {
        std::vector<std::int16_t> out(4 * rate);
        const std::size_t got = stream_.render(out, now);
        samples_.insert(samples_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
        return got;
    }
    const std::vector<std::int16_t>& samples() const { return samples_; }

private:
    ToneStream& stream_;
    std::vector<std::int16_t> samples_;
};

// The tones rendered back to back in one go, after `silence` zeros: what a
// perfect join sounds like.
std::vector<std::int16_t> joined_reference(std::size_t silence, const std::vector<std::uint16_t>& divisors) {
    ToneSynth synth(rate);
    for (const std::uint16_t d : divisors) synth.queue(d, steps);
    std::vector<std::int16_t> out(silence + divisors.size() * samples(tone_ns) + 10);
    const std::size_t got = synth.render(std::span(out).subspan(silence));
    out.resize(silence + got);
    return out;
}

std::size_t first_sound(const std::vector<std::int16_t>& v, std::size_t from = 0) {
    return static_cast<std::size_t>(std::find_if(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(),
                                                 [](std::int16_t s) { return s != 0; }) -
                                    v.begin());
}

TEST(ToneStarts, ATonePlacedWhileTheOnesBeforeItSoundStartsWhenTheyEnd) {
    ToneStarts starts;
    const TimedTone a = starts.place(low, steps, 5 * ms);
    EXPECT_FALSE(a.joined);
    EXPECT_EQ(a.start, 5 * ms);
    const TimedTone b = starts.place(high, steps, 5 * ms + tone_ns - step_ns);  // one step left
    EXPECT_TRUE(b.joined);
    EXPECT_EQ(b.start, 5 * ms + tone_ns);
    const TimedTone c = starts.place(low, steps, 5 * ms + tone_ns - step_ns);  // two ahead
    EXPECT_TRUE(c.joined);
    EXPECT_EQ(c.start, 5 * ms + 2 * tone_ns);
    const TimedTone d = starts.place(low, steps, 5 * ms + 3 * tone_ns + 1);  // after the end
    EXPECT_FALSE(d.joined);
    EXPECT_EQ(d.start, 5 * ms + 3 * tone_ns + 1);
    starts.silence();
    EXPECT_FALSE(starts.place(low, steps, d.start + 2).joined);
}

TEST(ToneStream, AFreshToneIsGivenWholeAtOnceButForItsEndWhichWaitsForTheMargin) {
    ToneStarts starts;
    ToneStream stream(rate, margin);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    // All of it but its last millisecond or so, from its first sample on.
    const std::size_t first = recording.at(0);
    EXPECT_GT(first, samples(tone_ns) - samples(2 * ms));
    EXPECT_LT(first, samples(tone_ns));
    EXPECT_LE(first_sound(recording.samples()), 1u);
    ASSERT_TRUE(stream.next_due().has_value());
    EXPECT_EQ(*stream.next_due(), tone_ns - margin);
    EXPECT_FALSE(stream.ready(tone_ns - margin - 1));
    EXPECT_EQ(recording.at(tone_ns - margin - 1), 0u);
    EXPECT_TRUE(stream.ready(tone_ns - margin));
    recording.at(tone_ns - margin);
    EXPECT_TRUE(stream.idle());
    EXPECT_FALSE(stream.next_due().has_value());
    EXPECT_EQ(recording.samples(), joined_reference(0, {low}));
}

// When the sound thread asks after each tone is placed: at once, or late.
struct Schedule {
    const char* name;
    std::int64_t delay;  // from each placing to the ask
};
void PrintTo(const Schedule& s, std::ostream* os) { *os << s.name; }

class JoinedTones : public ::testing::TestWithParam<Schedule> {};

TEST_P(JoinedTones, PlacedAtTheirKeysJoinExactlyAsIfRenderedInOneGo) {
    const Schedule schedule = GetParam();
    ToneStarts starts;
    ToneStream stream(rate, margin);
    Recording recording(stream);
    // Keys 10 ms apart: each tone is handed over as its key is taken.
    const std::vector<std::uint16_t> divisors = {low, high, low};
    for (std::size_t i = 0; i < divisors.size(); ++i) {
        const std::int64_t key = static_cast<std::int64_t>(i) * 10 * ms;
        const TimedTone tone = starts.place(divisors[i], steps, key);
        EXPECT_EQ(tone.joined, i > 0);
        stream.add(tone);
        recording.at(key + schedule.delay);
    }
    // The device holds all three tones but the last one's end.
    EXPECT_GT(recording.samples().size(), samples(3 * tone_ns) - samples(2 * ms));
    for (std::int64_t now = 30 * ms; !stream.idle(); now = *stream.next_due() + schedule.delay) recording.at(now);
    EXPECT_EQ(recording.samples(), joined_reference(0, divisors));
}

INSTANTIATE_TEST_SUITE_P(Asks, JoinedTones,
                         ::testing::Values(Schedule{"at_once", 0}, Schedule{"late_by_most_of_the_margin", 9 * ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneStream, AToneThatJoinsAfterTheEndWasDecidedFollowsWithoutSilence) {
    ToneStarts starts;
    ToneStream stream(rate, margin);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    recording.at(0);
    recording.at(tone_ns - margin);  // faded out: nothing was to follow
    const TimedTone b = starts.place(high, steps, tone_ns - step_ns);
    ASSERT_TRUE(b.joined);
    stream.add(b);
    recording.at(tone_ns - step_ns);
    recording.at(2 * tone_ns);
    const std::vector<std::int16_t> a = joined_reference(0, {low});
    const std::vector<std::int16_t> fresh_b = joined_reference(0, {high});
    std::vector<std::int16_t> expected = a;
    expected.insert(expected.end(), fresh_b.begin(), fresh_b.end());
    EXPECT_EQ(recording.samples(), expected);
}

TEST(ToneStream, TonesThatDoNotJoinKeepTheTimelinesSilenceBetweenThemWhileTheDevicePlays) {
    ToneStarts starts;
    ToneStream stream(rate, margin);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    recording.at(0);
    recording.at(tone_ns - margin);
    const std::int64_t b_start = tone_ns + 7 * ms;  // 7 ms after a ends
    const TimedTone b = starts.place(high, steps, b_start);
    ASSERT_FALSE(b.joined);
    stream.add(b);
    recording.at(b_start);
    const std::size_t a_ends = joined_reference(0, {low}).size();
    EXPECT_EQ(first_sound(recording.samples(), a_ends), samples(b_start));
}

struct Restart {
    const char* name;
    bool device_stopped;  // the device stopped or ran dry after the first tone
    bool cut;             // the tone was cut instead
};
void PrintTo(const Restart& r, std::ostream* os) { *os << r.name; }

class AfreshAfter : public ::testing::TestWithParam<Restart> {};

TEST_P(AfreshAfter, TheNextSoundStartsWithItsFirstSample) {
    const Restart restart = GetParam();
    ToneStarts starts;
    ToneStream stream(rate, margin);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    stream.add(starts.place(high, steps, 10 * ms));
    recording.at(10 * ms);
    if (restart.cut) {
        starts.silence();
        stream.cut();
        EXPECT_TRUE(stream.idle());
        EXPECT_EQ(recording.at(40 * ms), 0u);
    } else {
        recording.at(2 * tone_ns);
        stream.device_stopped();
    }
    const std::int64_t next = 3 * tone_ns;
    const TimedTone c = starts.place(high, steps, next);
    ASSERT_FALSE(c.joined);
    stream.add(c);
    Recording fresh(stream);
    // Asked 3 ms late: the tone from its first sample all the same.
    fresh.at(next + 3 * ms);
    fresh.at(next + tone_ns);
    EXPECT_EQ(fresh.samples(), joined_reference(0, {high}));
}

INSTANTIATE_TEST_SUITE_P(Silences, AfreshAfter,
                         ::testing::Values(Restart{"the_device_stopped", true, false},
                                           Restart{"a_cut", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneStream, ASmallBufferTakesTheSoundInPieces) {
    ToneStarts starts;
    ToneStream stream(rate, margin);
    stream.add(starts.place(low, steps, 0));
    stream.add(starts.place(high, steps, 10 * ms));
    std::vector<std::int16_t> got;
    std::vector<std::int16_t> piece(100);
    for (std::int64_t now = 10 * ms; !stream.idle(); now += ms) {
        const std::size_t n = stream.render(piece, now);
        got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(got, joined_reference(0, {low, high}));
}

}  // namespace
}  // namespace glyphpad
