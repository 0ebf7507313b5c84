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
constexpr std::int64_t lead = 20 * ms;
constexpr std::uint32_t steps = 33;  // one key's tone: 56.64 ms
// One key's tone, and one step of it, in nanoseconds (rounded down).
constexpr std::int64_t tone_ns = std::int64_t{steps} * 2048 * 1'000'000'000 / 1193180;
constexpr std::int64_t step_ns = std::int64_t{2048} * 1'000'000'000 / 1193180;
constexpr std::uint16_t low = 20572;   // 58 Hz
constexpr std::uint16_t high = 11934;  // 100 Hz

std::size_t samples(std::int64_t ns) { return static_cast<std::size_t>(ns * rate / 1'000'000'000); }

// What the stream gives when asked at each of `times`, appended.
class Recording {
public:
    explicit Recording(ToneStream& stream) : stream_(stream) {}

    // Asks at `now`; checks that nothing the timeline has not reached is given.
    std::size_t at(std::int64_t now) {
        std::vector<std::int16_t> out(4 * rate);
        const std::size_t got = stream_.render_due(out, now);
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

// When the sound thread asks: regularly, or so late each time that the
// device would long have run dry without the lead.
struct Schedule {
    const char* name;
    std::int64_t first;     // first ask after the first tone's start
    std::int64_t interval;  // between asks
};
void PrintTo(const Schedule& s, std::ostream* os) { *os << s.name; }

class JoinedTones : public ::testing::TestWithParam<Schedule> {};

TEST_P(JoinedTones, FollowTheLeadAndJoinExactlyAsIfKnownInAdvance) {
    const Schedule schedule = GetParam();
    ToneStarts starts;
    ToneStream stream(rate, lead);
    Recording recording(stream);

    // The program's side: a, then b with one step of a left, then c with
    // one step of b left.
    const std::vector<std::uint16_t> divisors = {low, high, low};
    std::vector<std::int64_t> placed_at = {0, tone_ns - step_ns, 2 * tone_ns - step_ns};
    std::size_t placed = 0;
    const std::int64_t end = 3 * tone_ns + lead;
    for (std::int64_t now = schedule.first; now < end + schedule.interval; now += schedule.interval) {
        // Everything placed by now is handed over before the ask.
        while (placed < divisors.size() && placed_at[placed] <= now) {
            stream.add(starts.place(divisors[placed], steps, placed_at[placed]));
            ++placed;
        }
        recording.at(now);
        // Never ahead of the timeline: with the first sample heard at the
        // first ask, what is given is heard up to `lead` after now.
        if (now < 3 * tone_ns) {
            EXPECT_EQ(recording.samples().size(), samples(now + lead - schedule.first)) << "at " << now;
        }
    }
    EXPECT_TRUE(stream.idle());
    // The lead's silence before the first tone: the sound is heard `lead`
    // after its start, taking the first sample given to be heard at once.
    const std::size_t silence = samples(lead - schedule.first);
    const std::vector<std::int16_t> reference = joined_reference(silence, divisors);
    ASSERT_GE(recording.samples().size(), reference.size());
    EXPECT_EQ(std::vector<std::int16_t>(recording.samples().begin(),
                                        recording.samples().begin() + static_cast<std::ptrdiff_t>(reference.size())),
              reference);
}

INSTANTIATE_TEST_SUITE_P(Asks, JoinedTones,
                         ::testing::Values(Schedule{"every_2ms", 1 * ms, 2 * ms},
                                           Schedule{"late_by_most_of_the_lead", 3 * ms, 19 * ms},
                                           Schedule{"first_ask_late", 17 * ms, 5 * ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneStream, TonesThatDoNotJoinKeepTheTimelinesSilenceBetweenThem) {
    ToneStarts starts;
    ToneStream stream(rate, lead);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    recording.at(0);
    const std::int64_t b_start = tone_ns + 7 * ms;  // 7 ms after a ends
    for (std::int64_t now = 2 * ms; now < b_start; now += 2 * ms) recording.at(now);
    const TimedTone b = starts.place(high, steps, b_start);
    ASSERT_FALSE(b.joined);
    stream.add(b);
    for (std::int64_t now = b_start; now < b_start + tone_ns + lead; now += 2 * ms) recording.at(now);

    const std::size_t a_begins = samples(lead);
    EXPECT_EQ(first_sound(recording.samples()), a_begins);
    const std::size_t a_ends = a_begins + samples(tone_ns) + 1;
    EXPECT_EQ(first_sound(recording.samples(), a_ends), samples(lead + b_start));
}

struct Restart {
    const char* name;
    std::int64_t silence;  // from the end of the first tone to the start of the next
    bool device_stopped;   // the sound thread stopped the device meanwhile
};
void PrintTo(const Restart& r, std::ostream* os) { *os << r.name; }

class AfreshAfter : public ::testing::TestWithParam<Restart> {};

TEST_P(AfreshAfter, TheNextSoundHasTheWholeLeadBeforeIt) {
    const Restart restart = GetParam();
    ToneStarts starts;
    ToneStream stream(rate, lead);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    for (std::int64_t now = 0; now < tone_ns + 2 * ms; now += 2 * ms) recording.at(now);
    if (restart.device_stopped) stream.device_stopped();

    const std::int64_t b_start = tone_ns + restart.silence;
    stream.add(starts.place(high, steps, b_start));
    Recording fresh(stream);
    // Asked 3 ms late: the lead less those 3 ms of silence, then 3 ms of tone.
    EXPECT_EQ(fresh.at(b_start + 3 * ms), samples(lead));
    EXPECT_EQ(first_sound(fresh.samples()), samples(lead - 3 * ms));
}

INSTANTIATE_TEST_SUITE_P(Silences, AfreshAfter,
                         ::testing::Values(Restart{"a_silence_longer_than_the_lead", 500 * ms, false},
                                           Restart{"the_device_stopped", 5 * ms, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneStream, ADeviceThatRanDryMidSoundGetsANewLeadAndTheToneGoesOn) {
    ToneStarts starts;
    ToneStream stream(rate, lead);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    recording.at(10 * ms);
    const std::size_t before = recording.samples().size();
    stream.device_stopped();
    recording.at(12 * ms);
    for (std::int64_t now = 14 * ms; now < tone_ns + 2 * lead; now += 2 * ms) recording.at(now);

    const std::vector<std::int16_t>& got = recording.samples();
    const std::size_t zeros = samples(lead);
    ASSERT_GE(got.size(), before + zeros);
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(before),
                            got.begin() + static_cast<std::ptrdiff_t>(before + zeros),
                            [](std::int16_t s) { return s == 0; }));
    // Without the new lead, the same tone.
    std::vector<std::int16_t> spliced(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
    spliced.insert(spliced.end(), got.begin() + static_cast<std::ptrdiff_t>(before + zeros), got.end());
    const std::vector<std::int16_t> reference = joined_reference(samples(lead - 10 * ms), {low});
    ASSERT_GE(spliced.size(), reference.size());
    spliced.resize(reference.size());
    EXPECT_EQ(spliced, reference);
}

TEST(ToneStream, ACutDropsEverythingAndTheNextToneStartsAfresh) {
    ToneStarts starts;
    ToneStream stream(rate, lead);
    Recording recording(stream);
    stream.add(starts.place(low, steps, 0));
    stream.add(starts.place(high, steps, tone_ns - step_ns));
    recording.at(30 * ms);
    starts.silence();
    stream.cut();
    EXPECT_TRUE(stream.idle());
    EXPECT_EQ(recording.at(40 * ms), 0U);

    stream.add(starts.place(high, steps, 41 * ms));
    Recording fresh(stream);
    EXPECT_EQ(fresh.at(41 * ms), samples(lead));
    EXPECT_EQ(first_sound(fresh.samples()), samples(lead));  // nothing of it yet: it is all lead
}

}  // namespace
}  // namespace glyphpad
