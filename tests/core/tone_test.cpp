#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "runtime/core/tone_service.hpp"
#include "runtime/core/tone_timing.hpp"
#include "tests/core/fake_host.hpp"

namespace glyphpad::testing {
namespace {

constexpr std::int64_t step = step_ticks;

TEST(ToneFrequency, AllCodes) {
    std::set<int> pitches;
    for (int code = 0; code < 256; ++code) {
        // The same sum with the decimal constant, rounded half to even.
        double expected = std::nearbyint(code * 0.32124507 + 37.0);
        FakeHost fake;
        std::int16_t got = 0;
        run_steps(fake, [&] { got = tone_frequency(static_cast<std::int16_t>(code)); });
        EXPECT_EQ(got, expected) << code;
        pitches.insert(got);
    }
    EXPECT_EQ(pitches.size(), 83u);
    EXPECT_EQ(*pitches.begin(), 37);
    EXPECT_EQ(*pitches.rbegin(), 119);
    struct Example {
        int code, pitch;
    } examples[] = {{0, 37},   {1, 37},   {2, 38},   {14, 41},  {65, 58},
                    {179, 95}, {207, 103}, {219, 107}, {254, 119}, {255, 119}};
    for (auto e : examples) EXPECT_EQ(tone_frequency(static_cast<std::int16_t>(e.code)), e.pitch) << e.code;
}

TEST(ToneTimeline, ATickLongToneHas33StepsAndHandsOverWithoutAGap) {
    ToneTimeline t;
    t.advance_to(1000);
    t.queue({17546, 33});
    EXPECT_EQ(t.steps_left(), 33u);
    t.queue({16000, 33});
    EXPECT_EQ(t.sounding_tone().divisor, 17546u);
    EXPECT_EQ(t.sounding_end(), 1000 + 33 * step);
    EXPECT_TRUE(t.must_wait());
    EXPECT_EQ(t.release_time(), 1000 + 32 * step);
    t.advance_to(1000 + 32 * step - 1);
    EXPECT_EQ(t.steps_left(), 2u);
    t.advance_to(1000 + 32 * step);
    EXPECT_EQ(t.steps_left(), 1u);
    EXPECT_FALSE(t.must_wait());
    t.advance_to(1000 + 33 * step);  // the second starts on the very tick the first ends
    EXPECT_EQ(t.steps_left(), 33u);
    EXPECT_EQ(t.sounding_tone().divisor, 16000u);
    EXPECT_EQ(t.sounding_end(), 1000 + 66 * step);
    EXPECT_EQ(t.waiting(), 0u);
    t.advance_to(1000 + 66 * step);
    EXPECT_FALSE(t.sounding());
}

TEST(ToneTimeline, TwoWaitingTonesHoldUntilTheFirstHasEnded) {
    ToneTimeline t;
    t.queue({1, 33});
    t.queue({2, 33});
    t.queue({3, 33});
    EXPECT_TRUE(t.must_wait());
    EXPECT_EQ(t.release_time(), 33 * step + 32 * step);
}

class ToneServiceTest : public ::testing::Test {
protected:
    void run(const std::function<void()>& steps) {
        fake.clock_ns = start;
        run_steps(fake, [&] {
            fake.clock_ns = start;
            steps();
        });
    }
    static constexpr std::int64_t start = 5'000'000'000;
    FakeHost fake;
};

TEST_F(ToneServiceTest, AnIdleSpeakerStartsAtOnce) {
    run([] { play_tone(68, 1.0f); });
    EXPECT_EQ(fake.clock_ns, start);
    ASSERT_EQ(fake.speaker.size(), 1u);
    EXPECT_EQ(fake.speaker[0].divisor, 1193180 / 68);
    EXPECT_EQ(fake.speaker[0].steps, 33u);
    EXPECT_EQ(tone_timeline().steps_left(), 33u);
}

TEST_F(ToneServiceTest, AKeyTenMillisecondsLaterWaitsForOneStepLeftAndJoins) {
    std::int64_t first_start = 0;
    run([&] {
        play_tone(68, 1.0f);
        first_start = ticks_from_ns(fake.clock_ns);
        fake.clock_ns += 10'000'000;
        play_tone(70, 1.0f);
    });
    EXPECT_EQ(fake.clock_ns, ns_from_ticks_rounded_up(first_start + 32 * step));
    EXPECT_EQ(tone_timeline().steps_left(), 1u);
    EXPECT_EQ(tone_timeline().waiting(), 1u);
    ASSERT_EQ(fake.speaker.size(), 2u);
    EXPECT_EQ(fake.speaker[1].divisor, 1193180 / 70);
    // Its start is fixed by the sounding tone: the speaker has it as soon as
    // the key is taken, not only after the wait.
    EXPECT_EQ(fake.speaker[1].at_ns, start + 10'000'000);
}

TEST_F(ToneServiceTest, AToneBehindTwoWaitingOnesReachesTheSpeakerBeforeItsWait) {
    // Four keys at once: the fourth waits until the first has ended, with
    // two tones queued behind the sounding one.
    run([&] {
        play_tone(68, 1.0f);
        play_tone(70, 1.0f);
        play_tone(72, 1.0f);
        const std::int64_t before_fourth = fake.clock_ns;
        play_tone(74, 1.0f);
        ASSERT_EQ(fake.speaker.size(), 4u);
        EXPECT_EQ(fake.speaker[3].divisor, 1193180 / 74);
        EXPECT_EQ(fake.speaker[3].at_ns, before_fourth);
        EXPECT_GT(fake.clock_ns, before_fourth);
    });
    EXPECT_EQ(tone_timeline().waiting(), 2u);
}

TEST_F(ToneServiceTest, AfterTheToneHasEndedTheNextStartsAtOnce) {
    run([&] {
        play_tone(68, 1.0f);
        fake.clock_ns += 100'000'000;
        play_tone(70, 1.0f);
    });
    EXPECT_EQ(fake.clock_ns, start + 100'000'000);
    EXPECT_EQ(tone_timeline().steps_left(), 33u);
    EXPECT_EQ(tone_timeline().waiting(), 0u);
}

TEST_F(ToneServiceTest, DurationZeroSilences) {
    run([&] {
        play_tone(68, 1.0f);
        play_tone(70, 1.0f);
        play_tone(0, 0.0f);
    });
    EXPECT_FALSE(tone_timeline().sounding());
    EXPECT_EQ(fake.speaker.back().steps, 0u);
}

TEST_F(ToneServiceTest, LengthsAndSilentTones) {
    struct Case {
        std::int16_t pitch;
        float duration;
        std::uint16_t divisor;
        std::uint32_t steps;  // 0: no tone
    } cases[] = {
        {37, 1.0f, 32248, 33}, {119, 1.0f, 10026, 33}, {100, 2.0f, 11931, 66},
        {0, 1.0f, 0, 33},      {100, 0.02f, 0, 0},      {100, 65535.0f, 11931, 65535},
    };
    for (const Case& c : cases) {
        FakeHost f;
        run_steps(f, [&] { play_tone(c.pitch, c.duration); });
        if (c.steps == 0) {
            EXPECT_TRUE(f.speaker.empty());
            continue;
        }
        ASSERT_EQ(f.speaker.size(), 1u) << c.pitch;
        EXPECT_EQ(f.speaker[0].divisor, c.divisor);
        EXPECT_EQ(f.speaker[0].steps, c.steps);
    }
}

TEST_F(ToneServiceTest, RefusedArguments) {
    struct Case {
        std::int16_t pitch;
        float duration;
    } cases[] = {{100, -1.0f}, {100, 65536.0f}, {36, 1.0f}, {1, 1.0f}, {-5, 1.0f}};
    for (const Case& c : cases) {
        FakeHost f;
        f.stdout_redirected = true;
        run_steps(f, [&] { play_tone(c.pitch, c.duration); });
        EXPECT_TRUE(f.output.starts_with("\r\nIllegal function call in ")) << c.pitch << " " << c.duration;
    }
}

}  // namespace
}  // namespace glyphpad::testing
