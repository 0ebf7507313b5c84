// The browser toy's tones through a null sink of the benchmark's, on
// PulseAudio and on PipeWire: the tones of two keys typed 10 ms apart join
// sample for sample, without the silence of a fade out and a fade in
// between. Skips like the other browser tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/pulse_null_sink.hpp"
#include "tests/web/browser.hpp"
#include "tests/web/openbox_desktop.hpp"

namespace glyphpad::testing::web {
namespace {

using namespace std::chrono_literals;
using Server = bench::PulseNullSink::Server;

constexpr unsigned rate = bench::PulseNullSink::rate;
constexpr double tone_ms = 33 * 2048 * 1000.0 / 1193180;

// The runs of sound between silences of 10 ms or more, and the longest run
// of near silence within each.
struct Sound {
    std::size_t start = 0, length = 0, longest_quiet = 0;
};

std::vector<Sound> sounds_in(const std::vector<std::int16_t>& samples) {
    std::vector<Sound> sounds;
    const std::size_t apart = rate / 100;
    std::size_t quiet = apart;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 64) {
            ++quiet;
            continue;
        }
        if (quiet >= apart) {
            sounds.push_back({i, 1, 0});
        } else {
            sounds.back().longest_quiet = std::max(sounds.back().longest_quiet, quiet);
            sounds.back().length = i + 1 - sounds.back().start;
        }
        quiet = 0;
    }
    return sounds;
}

class BrowserTone : public ::testing::TestWithParam<Server>, protected OpenboxDesktop {
protected:
    BrowserTone() : sink_(GetParam()) {}

    void SetUp() override {
        if (const auto missing = missing_for_site_test({"chromium", "Xvfb", "openbox", "xdotool", "parec"})) {
            if (in_ci()) FAIL() << missing->in_ci;
            GTEST_SKIP() << missing->here;
        }
        if (!sink_.running()) {
            if (in_ci()) FAIL() << sink_.failure();
            GTEST_SKIP() << sink_.failure();
        }
        ASSERT_TRUE(start_desktop(1024, 768));
        site_ = std::make_unique<StaticServer>(GLYPHPAD_WEB_SITE);
        ASSERT_TRUE(site_->port()) << "python3's http.server did not start";
        browser_ = std::make_unique<Browser>(*server, site_->url("index.html"), sink_.client_environment());
        ASSERT_TRUE(browser_->wait_until_ready()) << browser_->why_not();
        ASSERT_TRUE(browser_->eventually("glyphpadPage.phase === 'card'"));
        ASSERT_TRUE(server->key("a"));
        ASSERT_TRUE(browser_->eventually("glyphpadPage.phase === 'running'"));
    }

    void TearDown() override {
        browser_.reset();
        site_.reset();
        if (manager) manager->stop();
    }

    bench::PulseNullSink sink_;
    std::unique_ptr<StaticServer> site_;
    std::unique_ptr<Browser> browser_;
};

TEST_P(BrowserTone, TheTonesOfKeysTenMillisecondsApartJoinWithoutAGap) {
    ASSERT_TRUE(sink_.start_recording()) << sink_.failure();
    constexpr int pairs = 15;
    for (int pair = 0; pair < pairs; ++pair) {
        const auto first = std::chrono::steady_clock::now();
        ASSERT_TRUE(server->key(pair % 2 == 0 ? "a" : "m"));
        std::this_thread::sleep_until(first + 10ms);
        ASSERT_TRUE(server->key(pair % 2 == 0 ? "z" : "b"));
        std::this_thread::sleep_for(400ms);
    }
    const std::vector<Sound> sounds = sounds_in(sink_.stop_recording());
    std::string seen;
    for (const Sound& s : sounds)
        seen += std::to_string(1000.0 * s.length / rate).substr(0, 6) + " ms, quiet up to " +
                std::to_string(s.longest_quiet) + " samples\n";
    ASSERT_EQ(sounds.size(), std::size_t{pairs}) << seen;
    for (const Sound& s : sounds) {
        EXPECT_NEAR(1000.0 * s.length / rate, 2 * tone_ms, 4.0) << seen;
        // A square wave passes zero at once: anything longer is a gap.
        EXPECT_LE(s.longest_quiet, rate / 2000) << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BrowserTone, ::testing::Values(Server::pulseaudio, Server::pipewire),
                         [](const auto& info) { return info.param == Server::pipewire ? "PipeWire" : "PulseAudio"; });

}  // namespace
}  // namespace glyphpad::testing::web
