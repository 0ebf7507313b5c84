// The key tone as heard through a sound server: a null sink of the
// benchmark's on PulseAudio and on PipeWire (its PulseAudio service),
// reached through ALSA's pulse plugin, recorded from the sink's monitor. A
// key's tone is heard about as soon as a minimal ALSA program's, the tones
// of keys typed 10 ms apart join without a gap while every core is busy,
// and the stop cuts what the device holds. Skips with the reason where the
// server cannot start (outside CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_load.hpp"
#include "bench/pulse_null_sink.hpp"
#include "tests/e2e/e2e_support.hpp"

namespace glyphpad::testing::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned rate = bench::PulseNullSink::rate;
// One key's tone: 33 steps of 2048 / 1193180 s.
constexpr double tone_ms = 33 * 2048 * 1000.0 / 1193180;

void pump_for(PtySession& session, Clock::duration time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        session.pump();
        std::this_thread::sleep_for(milliseconds(5));
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 1e9 : values[values.size() / 2];
}

// From each key sent to the start of the sound the sink recorded next.
std::vector<double> onsets(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& starts) {
    std::vector<double> delays;
    for (const Clock::time_point at : sent) {
        const auto heard = std::lower_bound(starts.begin(), starts.end(), at);
        if (heard != starts.end() && *heard - at < milliseconds(150))
            delays.push_back(std::chrono::duration<double, std::milli>(*heard - at).count());
    }
    return delays;
}

std::string listed(const std::vector<double>& values) {
    std::string text;
    for (const double v : values) text += std::to_string(v).substr(0, 5) + " ";
    return text;
}

using Server = bench::PulseNullSink::Server;

class ToneThroughSoundServer : public ::testing::TestWithParam<Server> {
protected:
    ToneThroughSoundServer() : sink_(GetParam()) {}

    void SetUp() override {
        if (!sink_.running()) {
            // tools/test.sh installs both servers.
            if (std::getenv("CI") != nullptr) FAIL() << sink_.failure();
            GTEST_SKIP() << sink_.failure();
        }
        PtySession::Options options;
        options.environment = sink_.client_environment();
        toy_ = std::make_unique<PtySession>(glyphpad_path(), options);
        ASSERT_TRUE(legend_shown(*toy_));
    }
    void TearDown() override {
        if (!toy_) return;
        toy_->send(keys::ctrl_pause);
        toy_->wait_for([](const VtermScreen& screen) {
            for (int row = 1; row <= 25; ++row)
                if (screen.row_text(row).rfind(prompt, 0) == 0) return true;
            return false;
        });
        EXPECT_TRUE(press_until_exit(*toy_));
    }

    bench::PulseNullSink sink_;
    std::unique_ptr<PtySession> toy_;
};

TEST_P(ToneThroughSoundServer, AKeysToneIsHeardAsSoonAsAMinimalProgramsTone) {
    if (std::string(GLYPHPAD_MINIMAL_ALSA_TONE).empty()) GTEST_SKIP() << "built without ALSA (libasound2-dev)";
    PtySession::Options options;
    options.environment = sink_.client_environment();
    PtySession minimal(GLYPHPAD_MINIMAL_ALSA_TONE, options);
    ASSERT_TRUE(minimal.wait_for_row(1, "ready")) << dump(minimal.screen());
    ASSERT_TRUE(sink_.start_recording()) << sink_.failure();
    pump_for(*toy_, milliseconds(300));  // the toy's device opens meanwhile

    // Turn about, each key on its own: every tone starts from silence.
    constexpr int keys = 12;
    std::vector<Clock::time_point> toy_sent, minimal_sent;
    for (int key = 0; key < keys; ++key) {
        toy_sent.push_back(Clock::now());
        toy_->send(std::string(1, static_cast<char>('a' + key)));
        pump_for(*toy_, milliseconds(200));
        minimal_sent.push_back(Clock::now());
        minimal.send("x");
        pump_for(*toy_, milliseconds(200));
    }
    const std::vector<Clock::time_point> starts = sink_.sound_starts();
    sink_.stop_recording();
    minimal.send("q");

    const std::vector<double> toy = onsets(toy_sent, starts);
    const std::vector<double> yardstick = onsets(minimal_sent, starts);
    const std::string seen = "toy: " + listed(toy) + "ms\nminimal: " + listed(yardstick) + "ms";
    ASSERT_GE(toy.size(), keys - 2u) << "the toy's tones were not heard\n" << seen;
    ASSERT_GE(yardstick.size(), keys - 2u) << "the minimal program's tones were not heard\n" << seen;
    // A lead of silence before each tone, or a tone written only as its
    // time comes, shows here as tens of milliseconds.
    EXPECT_LT(median(toy) - median(yardstick), 6.0) << seen;
    std::cout << seen << "\n";
}

// The runs of sound between silences of 10 ms or more: start and length in
// samples, the longest run of zeros within each, and the longest run below
// half the tone's peak between its first and last sample above it. A square
// wave passes through that band in a sample or two at each edge; a fade out
// and a fade in take about a millisecond.
struct Sound {
    std::size_t start = 0, length = 0, longest_zeros = 0, longest_dip = 0;
};

std::size_t longest_dip(const std::int16_t* samples, std::size_t length) {
    constexpr int half = 4096;
    std::size_t longest = 0, run = 0;
    bool loud_before = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::abs(samples[i]) < half) {
            ++run;
            continue;
        }
        if (loud_before) longest = std::max(longest, run);
        loud_before = true;
        run = 0;
    }
    return longest;
}

std::vector<Sound> sounds_in(const std::vector<std::int16_t>& samples) {
    std::vector<Sound> sounds;
    const std::size_t apart = rate / 100;
    std::size_t zeros = apart;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= apart) {
            sounds.push_back({i, 1, 0});
        } else {
            sounds.back().longest_zeros = std::max(sounds.back().longest_zeros, zeros);
            sounds.back().length = i + 1 - sounds.back().start;
        }
        zeros = 0;
    }
    for (Sound& s : sounds) s.longest_dip = longest_dip(samples.data() + s.start, s.length);
    return sounds;
}

TEST_P(ToneThroughSoundServer, TonesOfKeysTenMillisecondsApartJoinWithoutAGapWhileEveryCoreIsBusy) {
    ASSERT_TRUE(sink_.start_recording()) << sink_.failure();
    pump_for(*toy_, milliseconds(300));
    constexpr int pairs = 25;
    // How far apart each pair's keys went out: this process is loaded too.
    std::vector<double> apart;
    {
        bench::CpuLoad load(std::max(1u, std::thread::hardware_concurrency()));
        for (int pair = 0; pair < pairs; ++pair) {
            const auto first = Clock::now();
            toy_->send(std::string(1, static_cast<char>('a' + pair % 26)));
            std::this_thread::sleep_until(first + milliseconds(10));
            const auto second = Clock::now();
            toy_->send(std::string(1, static_cast<char>('z' - pair % 26)));
            apart.push_back(std::chrono::duration<double, std::milli>(second - first).count());
            pump_for(*toy_, milliseconds(250));
        }
    }
    pump_for(*toy_, milliseconds(200));
    const std::vector<Sound> sounds = sounds_in(sink_.stop_recording());

    std::string seen = "keys sent apart: " + listed(apart) + "ms\n";
    for (const Sound& s : sounds)
        seen += std::to_string(1000.0 * s.length / rate).substr(0, 6) + " ms, zeros up to " +
                std::to_string(s.longest_zeros) + ", dips up to " + std::to_string(s.longest_dip) + "\n";
    ASSERT_EQ(sounds.size(), std::size_t{pairs}) << seen;
    for (const Sound& s : sounds) {
        // Two whole tones back to back. The monitors give a sound's ends
        // only to within a few milliseconds: under load PulseAudio's may
        // lack the first milliseconds of a sound that starts from silence,
        // and PipeWire's records in blocks of 256 samples.
        const double length = 1000.0 * s.length / rate;
        EXPECT_NEAR(length, 2 * tone_ms, 6.0) << seen;
        // No silence, and no fade out and in, at the join.
        EXPECT_LE(s.longest_zeros, rate / 1000) << seen;
        EXPECT_LE(s.longest_dip, 8u) << seen;
    }
}

TEST_P(ToneThroughSoundServer, TheStopCutsATonesSamplesThatTheDeviceHoldsAtOnce) {
    ASSERT_TRUE(sink_.start_recording()) << sink_.failure();
    pump_for(*toy_, milliseconds(300));
    toy_->send("a");
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (sink_.sound_starts().empty() && Clock::now() < deadline) pump_for(*toy_, milliseconds(1));
    ASSERT_FALSE(sink_.sound_starts().empty()) << "the tone was not heard";
    // The whole tone is in the device by now; the stop drops it.
    toy_->send(keys::ctrl_pause);
    pump_for(*toy_, milliseconds(300));
    const std::vector<Sound> sounds = sounds_in(sink_.stop_recording());
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_LT(1000.0 * sounds[0].length / rate, tone_ms - 20) << "the stop did not cut the tone";
}

INSTANTIATE_TEST_SUITE_P(Servers, ToneThroughSoundServer, ::testing::Values(Server::pulseaudio, Server::pipewire),
                         [](const auto& info) { return info.param == Server::pipewire ? "PipeWire" : "PulseAudio"; });

}  // namespace
}  // namespace glyphpad::testing::e2e
