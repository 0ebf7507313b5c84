#include "runtime/sound/tone_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace glyphpad {
namespace {

constexpr double timer_hz = 1193180.0;

// The sample nearest to `steps` steps after the start of a sound.
std::size_t samples_for(double steps, std::uint32_t rate) {
    return static_cast<std::size_t>(std::lround(steps * 2048.0 * rate / timer_hz));
}

std::vector<std::int16_t> render(ToneSynth& synth, std::size_t n, std::size_t* in_stream = nullptr) {
    std::vector<std::int16_t> out(n, 12345);
    const std::size_t got = synth.render(out);
    if (in_stream != nullptr) *in_stream = got;
    return out;
}

bool all_zero(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (v[i] != 0) return false;
    }
    return true;
}

// Pitch from the rising zero crossings (interpolated) in [from, to).
double measured_hz(const std::vector<std::int16_t>& v, std::size_t from, std::size_t to,
                   double rate, int* crossings) {
    double first = -1.0;
    double last = -1.0;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            const double x = static_cast<double>(i - 1) +
                             -v[i - 1] / static_cast<double>(v[i] - v[i - 1]);
            if (count == 0) first = x;
            last = x;
            ++count;
        }
    }
    *crossings = count;
    return count < 2 ? 0.0 : rate * (count - 1) / (last - first);
}

struct PitchCase {
    std::uint32_t rate;
    std::uint16_t divisor;
};

class Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, WaveformRepeatsAtTimerClockOverDivisor) {
    const PitchCase c = GetParam();
    ToneSynth synth(c.rate);
    const std::uint32_t steps = 2400;  // about 4 s
    ASSERT_TRUE(synth.queue(c.divisor, steps));
    const std::size_t n = samples_for(steps, c.rate);
    const auto out = render(synth, n);
    int crossings = 0;
    const double hz = measured_hz(out, c.rate / 100, n - c.rate / 100, c.rate, &crossings);
    ASSERT_GT(crossings, 100);
    // One off in the divisor would be at least 3e-5 away.
    EXPECT_NEAR(hz / (timer_hz / c.divisor), 1.0, 5e-6) << "measured " << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Divisors, Pitch,
                         ::testing::Values(PitchCase{48000, 32248},  // 37 Hz
                                           PitchCase{48000, 17547},  // 68 Hz
                                           PitchCase{48000, 10026},  // 119 Hz
                                           PitchCase{48000, 10027},  // odd: uneven halves
                                           PitchCase{44100, 32248},
                                           PitchCase{44100, 10026}));

struct LengthCase {
    std::uint32_t rate;
    std::uint32_t steps;
    std::size_t samples;  // steps * 2048 * rate / 1193180, rounded
};

class Length : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Length, ToneFromSilenceLastsItsStepsToTheNearestSample) {
    const LengthCase c = GetParam();
    ToneSynth synth(c.rate);
    ASSERT_TRUE(synth.queue(17547, c.steps));
    std::size_t in_stream = 0;
    const auto out = render(synth, c.samples + 500, &in_stream);
    EXPECT_EQ(in_stream, c.samples);
    EXPECT_NE(out[0], 0);
    bool sound_at_end = false;
    for (std::size_t i = c.samples - 8; i < c.samples; ++i) sound_at_end |= out[i] != 0;
    EXPECT_TRUE(sound_at_end);
    EXPECT_TRUE(all_zero(out, c.samples, out.size()));
    EXPECT_TRUE(synth.idle());
}

INSTANTIATE_TEST_SUITE_P(Rates, Length,
                         ::testing::Values(LengthCase{48000, 1, 82},     // 82.39
                                           LengthCase{48000, 33, 2719},  // 2718.81
                                           LengthCase{44100, 1, 76},     // 75.69
                                           LengthCase{44100, 33, 2498},  // 2497.89
                                           LengthCase{8000, 33, 453}));  // 453.13

class Rates : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Rates, BackToBackTonesKeepExactTime) {
    // Sound and rest take turns, one step each: every boundary must be the
    // sample nearest its true time, however many steps came before.
    const std::uint32_t rate = GetParam();
    ToneSynth synth(rate);
    const int tones = 60;
    for (int j = 0; j < tones; ++j) ASSERT_TRUE(synth.queue(j % 2 == 0 ? 10026 : 0, 1));
    std::size_t in_stream = 0;
    const auto out = render(synth, samples_for(tones, rate) + 100, &in_stream);
    EXPECT_EQ(in_stream, samples_for(tones, rate));
    for (int j = 0; j < tones; j += 2) {
        const std::size_t start = samples_for(j, rate);
        const std::size_t end = samples_for(j + 1, rate);
        SCOPED_TRACE("tone " + std::to_string(j));
        EXPECT_NE(out[start], 0);
        EXPECT_NE(out[end - 1], 0);
        EXPECT_TRUE(all_zero(out, end, samples_for(j + 2, rate)));
    }
}

TEST_P(Rates, SamplesLeftCountsWhatRenderStillGivesWhereverItStops) {
    // Tones queued before and while the sound goes on, rendered in pieces
    // of every size: at each stop, what is left plus what was given is the
    // whole sound.
    const std::uint32_t rate = GetParam();
    ToneSynth synth(rate);
    EXPECT_EQ(synth.samples_left(), 0);
    ASSERT_TRUE(synth.queue(20572, 33));
    ASSERT_TRUE(synth.queue(0, 5));
    const std::int64_t whole = static_cast<std::int64_t>(samples_for(38 + 33, rate));
    std::int64_t given = 0;
    std::vector<std::int16_t> piece(97);
    bool third = false;
    for (std::size_t size = 1; synth.samples_left() > 0; size = size * 3 % 97 + 1) {
        EXPECT_EQ(given + synth.samples_left(), third ? whole : static_cast<std::int64_t>(samples_for(38, rate)));
        const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(size), synth.samples_left());
        given += static_cast<std::int64_t>(synth.render(std::span(piece).first(static_cast<std::size_t>(n))));
        if (!third && given > whole / 4) {
            ASSERT_TRUE(synth.queue(11934, 33));
            third = true;
        }
    }
    EXPECT_EQ(given, whole);
    EXPECT_TRUE(synth.idle());
}

TEST_P(Rates, ToneSplitIntoStepsSoundsExactlyLikeTheWholeTone) {
    const std::uint32_t rate = GetParam();
    for (const std::uint16_t divisor : {32248, 17547, 10027}) {
        SCOPED_TRACE(divisor);
        ToneSynth whole(rate);
        ToneSynth split(rate);
        ASSERT_TRUE(whole.queue(divisor, 99));
        for (int i = 0; i < 99; ++i) ASSERT_TRUE(split.queue(divisor, 1));
        const std::size_t n = samples_for(99, rate) + 50;
        EXPECT_EQ(render(whole, n), render(split, n));
    }
}

INSTANTIATE_TEST_SUITE_P(Common, Rates, ::testing::Values(48000u, 44100u, 22050u));

// True when a neighbour of sample i has the other sign or is zero: the
// sample is next to an edge.
bool next_to_edge(const std::vector<std::int16_t>& v, std::size_t i) {
    const auto other = [&](std::size_t j) { return v[j] == 0 || (v[j] < 0) != (v[i] < 0); };
    return (i > 0 && other(i - 1)) || (i + 1 < v.size() && other(i + 1));
}

struct JoinCase {
    std::uint16_t first;
    std::uint16_t second;
};

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, SecondToneFollowsTheFirstWithNoGapAndNoFade) {
    const JoinCase c = GetParam();
    const std::uint32_t rate = 48000;
    ToneSynth synth(rate);
    ASSERT_TRUE(synth.queue(c.first, 33));
    ASSERT_TRUE(synth.queue(c.second, 20));
    std::size_t in_stream = 0;
    const auto out = render(synth, samples_for(53, rate) + 100, &in_stream);
    ASSERT_EQ(in_stream, samples_for(53, rate));
    for (std::size_t i = 1; i < in_stream; ++i) {
        ASSERT_FALSE(out[i - 1] == 0 && out[i] == 0) << "silence at sample " << i;
    }
    const std::size_t join = samples_for(33, rate);
    // Neither tone has an edge of its own within 2 ms of this join (33 steps
    // is 67584 ticks); the join itself must not make one.
    EXPECT_FALSE(next_to_edge(out, join - 1));
    EXPECT_FALSE(next_to_edge(out, join));
    for (std::size_t i = join - 100; i < join + 100; ++i) {
        if (!next_to_edge(out, i)) {
            EXPECT_GE(std::abs(out[i]), ToneSynth::peak * 99 / 100) << "sample " << i;
        }
    }
}

TEST_P(Join, ToneQueuedWhileTheFirstSoundsJoinsIt) {
    const JoinCase c = GetParam();
    ToneSynth ahead(48000);
    ASSERT_TRUE(ahead.queue(c.first, 33));
    ASSERT_TRUE(ahead.queue(c.second, 20));
    const auto expected = render(ahead, 6000);

    ToneSynth late(48000);
    ASSERT_TRUE(late.queue(c.first, 33));
    auto got = render(late, 1000);
    ASSERT_TRUE(late.queue(c.second, 20));
    const auto rest = render(late, 5000);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Join,
                         ::testing::Values(JoinCase{32248, 10026}, JoinCase{10026, 32248},
                                           JoinCase{17547, 10027}, JoinCase{10027, 10027}));

TEST(ToneSynth, ToneQueuedAfterTheLastEndedStartsAfreshAtTheNextRender) {
    ToneSynth synth(48000);
    ASSERT_TRUE(synth.queue(17547, 5));
    render(synth, 1000);
    ASSERT_TRUE(synth.idle());
    EXPECT_TRUE(all_zero(render(synth, 300), 0, 300));

    ASSERT_TRUE(synth.queue(10026, 5));
    EXPECT_FALSE(synth.idle());
    std::size_t in_stream = 0;
    const auto out = render(synth, 1000, &in_stream);
    EXPECT_EQ(in_stream, samples_for(5, 48000));
    EXPECT_NE(out[0], 0);
    EXPECT_LT(std::abs(out[0]), ToneSynth::peak / 16);  // faded in
}

TEST(ToneSynth, CutSilencesAtOnceAndDropsQueuedTones) {
    ToneSynth synth(48000);
    ASSERT_TRUE(synth.queue(17547, 100));
    ASSERT_TRUE(synth.queue(10026, 100));
    const auto before = render(synth, 500);
    EXPECT_NE(before[499], 0);
    synth.cut();
    EXPECT_TRUE(synth.idle());
    std::size_t in_stream = 99;
    const auto after = render(synth, 20000, &in_stream);
    EXPECT_EQ(in_stream, 0u);
    EXPECT_TRUE(all_zero(after, 0, after.size()));

    // Still usable afterwards, from a fresh start.
    ASSERT_TRUE(synth.queue(32248, 1));
    const auto again = render(synth, 200, &in_stream);
    EXPECT_EQ(in_stream, samples_for(1, 48000));
    EXPECT_NE(again[0], 0);
    EXPECT_LT(std::abs(again[0]), ToneSynth::peak / 16);
}

TEST(ToneSynth, PeakIsAboutMinus12dBFS) {
    for (const std::uint16_t divisor : {32248, 17547, 10026}) {
        ToneSynth synth(48000);
        ASSERT_TRUE(synth.queue(divisor, 500));
        const auto out = render(synth, samples_for(500, 48000));
        int peak = 0;
        for (const auto s : out) peak = std::max(peak, std::abs(int{s}));
        const double dbfs = 20.0 * std::log10(peak / 32767.0);
        EXPECT_NEAR(dbfs, -12.0, 0.1) << divisor;
        EXPECT_LE(peak, ToneSynth::peak) << divisor;
    }
}

TEST(ToneSynth, EdgesAreSmoothedAcrossTwoSamples) {
    // A bare square wave jumps by twice its peak at each edge; smoothed
    // edges take at most 1.5 times the peak in one sample.
    for (const std::uint32_t rate : {48000u, 44100u}) {
        for (const std::uint16_t divisor : {32248, 17547, 10026, 10027}) {
            ToneSynth synth(rate);
            ASSERT_TRUE(synth.queue(divisor, 1000));
            const auto out = render(synth, samples_for(1000, rate));
            int jump = 0;
            for (std::size_t i = 1; i < out.size(); ++i) {
                jump = std::max(jump, std::abs(out[i] - out[i - 1]));
            }
            EXPECT_LE(jump, ToneSynth::peak * 3 / 2 + 2) << rate << " " << divisor;
            EXPECT_GE(jump, ToneSynth::peak) << rate << " " << divisor;  // the edges are there
        }
    }
}

TEST(ToneSynth, SoundFadesInFromSilenceAndOutToSilenceWithinAMillisecond) {
    // At 37 Hz the first edge comes after 13.5 ms: 6 steps (10.3 ms) are
    // one flat half wave, which shows the fades alone.
    for (const std::uint32_t rate : {48000u, 44100u}) {
        SCOPED_TRACE(rate);
        ToneSynth synth(rate);
        ASSERT_TRUE(synth.queue(32248, 6));
        const std::size_t n = samples_for(6, rate);
        const auto out = render(synth, n + 10);
        const std::size_t ms = rate / 1000;
        EXPECT_GT(out[0], 0);
        EXPECT_LT(out[0], ToneSynth::peak / 16);
        EXPECT_GT(out[n - 1], 0);
        EXPECT_LT(out[n - 1], ToneSynth::peak / 16);
        for (std::size_t i = 1; i < n; ++i) {
            EXPECT_LE(std::abs(out[i] - out[i - 1]), ToneSynth::peak / 16) << "sample " << i;
        }
        for (std::size_t i = ms + 1; i < n - ms - 1; ++i) {
            ASSERT_EQ(out[i], ToneSynth::peak) << "sample " << i;
        }
    }
}

class Rest : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(Rest, RendersZerosForItsLengthThenTheNextToneFollows) {
    const std::uint16_t rest = GetParam();
    ToneSynth synth(48000);
    ASSERT_TRUE(synth.queue(rest, 10));
    ASSERT_TRUE(synth.queue(10026, 5));
    std::size_t in_stream = 0;
    const auto out = render(synth, 3000, &in_stream);
    const std::size_t gap = samples_for(10, 48000);
    EXPECT_TRUE(all_zero(out, 0, gap));
    EXPECT_NE(out[gap], 0);
    EXPECT_EQ(in_stream, samples_for(15, 48000));
}

TEST_P(Rest, AloneStillTakesItsTime) {
    ToneSynth synth(48000);
    ASSERT_TRUE(synth.queue(GetParam(), 3));
    EXPECT_FALSE(synth.idle());
    std::size_t in_stream = 0;
    const auto out = render(synth, 1000, &in_stream);
    EXPECT_EQ(in_stream, samples_for(3, 48000));
    EXPECT_TRUE(all_zero(out, 0, out.size()));
    EXPECT_TRUE(synth.idle());
}

// Divisor 0, and pitches at or above half the sample rate (1.19 MHz, 29.8 kHz).
INSTANTIATE_TEST_SUITE_P(Kinds, Rest, ::testing::Values(0, 1, 40));

TEST(ToneSynth, IdleUntilSomethingIsQueued) {
    ToneSynth synth(48000);
    EXPECT_TRUE(synth.idle());
    ASSERT_TRUE(synth.queue(10026, 0));  // no steps: nothing
    EXPECT_TRUE(synth.idle());
    std::size_t in_stream = 99;
    const auto out = render(synth, 100, &in_stream);
    EXPECT_EQ(in_stream, 0u);
    EXPECT_TRUE(all_zero(out, 0, out.size()));
}

TEST(ToneSynth, RefusesTonesBeyondTheQueueLimit) {
    ToneSynth synth(48000);
    for (std::size_t i = 0; i < ToneSynth::max_queued; ++i) ASSERT_TRUE(synth.queue(10026, 1));
    EXPECT_FALSE(synth.queue(10026, 1));
    render(synth, 10);  // the first tone is now sounding, one place is free
    EXPECT_TRUE(synth.queue(10026, 1));
    EXPECT_FALSE(synth.queue(10026, 1));
}

}  // namespace
}  // namespace glyphpad
