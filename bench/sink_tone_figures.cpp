// The tones as heard on a sound server that keeps real time (a file has no
// clock, so it can show neither a delay nor a gap): how soon a key's tone
// is heard, and the largest gap between the tones of keys typed quickly,
// which join back to back, while other processes keep every core busy.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_load.hpp"
#include "bench/figures.hpp"
#include "bench/pulse_null_sink.hpp"
#include "bench/sound_onsets.hpp"
#include "tests/terminal/pty_session.hpp"

namespace glyphpad::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int onset_keys = 20;
constexpr auto onset_key_interval = std::chrono::milliseconds(200);  // each tone on its own
constexpr int keys = 50;
// Well under a tone's 56.6 ms: every tone has the next one waiting.
constexpr auto key_interval = std::chrono::milliseconds(20);
// A run of silence longer than this between the first and the last sound
// is a gap.
constexpr std::size_t gap_samples = PulseNullSink::rate / 1000;

struct Gaps {
    std::size_t count = 0;
    std::size_t longest = 0;      // samples
    std::size_t sound_span = 0;   // samples from the first sound to the last
};

Gaps find_gaps(const std::vector<std::int16_t>& samples) {
    Gaps gaps;
    const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    if (first == samples.end()) return gaps;
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; }).base();
    gaps.sound_span = static_cast<std::size_t>(last - first);
    std::size_t run = 0;
    for (auto it = first; it != last; ++it) {
        if (*it == 0) {
            ++run;
            continue;
        }
        if (run > gap_samples) {
            ++gaps.count;
            gaps.longest = std::max(gaps.longest, run);
        }
        run = 0;
    }
    return gaps;
}

double ms(std::size_t samples) { return 1000.0 * static_cast<double>(samples) / PulseNullSink::rate; }

void unavailable(const std::string& why) {
    print_figure("key_to_sound_median", NAN, "ms", "(unavailable: " + why + ")");
    print_figure("tone_gap_under_load_max", NAN, "ms", "(unavailable: " + why + ")");
}

// Keys one at a time: from sending each to the start of its sound in the
// recording.
void onset_figures(testing::PtySession& session, PulseNullSink& sink) {
    std::vector<Clock::time_point> sent;
    for (int key = 0; key < onset_keys; ++key) {
        sent.push_back(Clock::now());
        session.send(std::string(1, static_cast<char>('A' + key)));
        const auto next = sent.back() + onset_key_interval;
        while (Clock::now() < next) {
            session.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    const std::vector<Clock::time_point> starts = sink.sound_starts();
    std::vector<double> delays = sound_onsets(sent, starts, onset_key_interval);
    if (delays.empty()) {
        print_figure("key_to_sound_median", NAN, "ms", "(no tone reached the sink)");
        return;
    }
    std::sort(delays.begin(), delays.end());
    print_figure("key_to_sound_median", delays[delays.size() / 2], "ms",
                 "(keys 200 ms apart; " + std::to_string(delays.size()) +
                     " keys, PulseAudio null sink, its recording's latency included)");
    print_figure("key_to_sound_max", delays.back(), "ms");
}

// From each key sent to the start of the sound the sink recorded next.
std::vector<double> onsets_of(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& starts) {
    return sound_onsets(sent, starts, std::chrono::milliseconds(300));
}

void pump_for(testing::PtySession& session, Clock::duration time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        session.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A sound card's own buffer, added to both onsets before their ratio.
constexpr double device_ms = 10.0;
constexpr int turns = 30;
constexpr auto turn_gap = std::chrono::milliseconds(400);
constexpr auto quiet = std::chrono::seconds(10);

void print_onsets(const std::string& name, const std::string& server, const std::vector<double>& toy,
                  const std::vector<double>& minimal, const std::string& what) {
    const double t = median_of(toy), m = median_of(minimal);
    print_figure(name + "_" + server, t, "ms",
                 "(median of " + std::to_string(toy.size()) + " keys" + what + "; minimal ALSA program " +
                     std::to_string(m).substr(0, 5) + " ms)");
    print_figure(name + "_" + server + "_ratio", (t + device_ms) / (m + device_ms), "x",
                 "(target: at most 1.25, " + std::to_string(static_cast<int>(device_ms)) + " ms added to both)");
}

// Key to onset for the terminal toy and a minimal ALSA program taking
// turns, 0.4 s apart, then for the first key of each after 10 s of quiet.
void onset_against_minimal(const std::string& program, PulseNullSink::Server server) {
    const std::string name = server == PulseNullSink::Server::pipewire ? "pipewire" : "pulseaudio";
    PulseNullSink sink(server);
    if (!sink.running() || !sink.start_recording()) {
        print_figure("tone_onset_terminal_" + name, NAN, "ms", "(unavailable: " + sink.failure() + ")");
        return;
    }
    testing::PtySession::Options options;
    options.environment = sink.client_environment();
    testing::PtySession toy(program, options);
    testing::PtySession minimal(GLYPHPAD_MINIMAL_ALSA_TONE, options);
    toy.wait_for([](const testing::VtermScreen& s) { return s.row_text(9).rfind("Hit key!", 0) == 0; });
    if (!minimal.wait_for_row(1, "ready")) {
        print_figure("tone_onset_terminal_" + name, NAN, "ms", "(unavailable: the minimal ALSA program did not start)");
        return;
    }
    pump_for(toy, std::chrono::milliseconds(300));
    std::vector<Clock::time_point> toy_sent, minimal_sent;
    for (int turn = 0; turn < turns; ++turn) {
        toy_sent.push_back(Clock::now());
        toy.send(std::string(1, static_cast<char>('a' + turn % 26)));
        pump_for(toy, turn_gap);
        minimal_sent.push_back(Clock::now());
        minimal.send("x");
        pump_for(toy, turn_gap);
    }
    pump_for(toy, quiet);
    const std::vector<Clock::time_point> toy_after_quiet = {Clock::now()};
    toy.send("q");
    pump_for(toy, quiet);
    const std::vector<Clock::time_point> minimal_after_quiet = {Clock::now()};
    minimal.send("x");
    pump_for(toy, turn_gap);
    const std::vector<Clock::time_point> starts = sink.sound_starts();
    sink.stop_recording();
    minimal.send("q");
    stop(toy);

    print_onsets("tone_onset_terminal", name, onsets_of(toy_sent, starts), onsets_of(minimal_sent, starts),
                 ", taking turns with the minimal program");
    print_onsets("tone_onset_terminal_after_quiet", name, onsets_of(toy_after_quiet, starts),
                 onsets_of(minimal_after_quiet, starts), " after 10 s of quiet");
}

}  // namespace

void onset_figures(const std::string& program) {
    for (const auto server : {PulseNullSink::Server::pulseaudio, PulseNullSink::Server::pipewire})
        onset_against_minimal(program, server);
}

void sink_tone_figures(const std::string& program) {
    PulseNullSink sink;
    if (!sink.running()) return unavailable(sink.failure());
    if (!sink.start_recording()) return unavailable(sink.failure());

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Clock::duration longest_key_interval{};
    {
        testing::PtySession::Options options;
        options.environment = sink.client_environment();
        testing::PtySession session(program, options);
        session.wait_for([](const testing::VtermScreen& s) { return s.row_text(9).rfind("Hit key!", 0) == 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the device opens meanwhile
        onset_figures(session, sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sink.stop_recording();
        if (!sink.start_recording()) return unavailable(sink.failure());
        {
            CpuLoad load(cores);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto start = Clock::now();
            auto sent_before = start;
            for (int key = 0; key < keys; ++key) {
                std::this_thread::sleep_until(start + key * key_interval);
                const auto now = Clock::now();
                if (key > 0) longest_key_interval = std::max(longest_key_interval, now - sent_before);
                sent_before = now;
                session.send(std::string(1, static_cast<char>('a' + key % 26)));
                session.pump();
            }
            // The last tones play out under the same load.
            const auto end = Clock::now() + std::chrono::milliseconds(400);
            while (Clock::now() < end) {
                session.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        stop(session);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Gaps gaps = find_gaps(sink.stop_recording());
    if (gaps.sound_span == 0) return unavailable("no tone reached the sink (ALSA's pulse plugin: libasound2-plugins)");

    const std::string keys_note =
        longest_key_interval > std::chrono::milliseconds(50)
            ? "; keys sent up to " +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest_key_interval).count()) +
                  " ms apart"
            : "";
    print_figure("tone_gap_under_load_max", ms(gaps.longest), "ms",
                 "(target: 0 ms; " + std::to_string(keys) + " keys, all " + std::to_string(cores) +
                     " cores busy, PulseAudio null sink" + keys_note + ")");
    print_figure("tone_gaps_under_load", static_cast<double>(gaps.count), "gaps",
                 "(silences over 1 ms in " + std::to_string(static_cast<int>(std::lround(ms(gaps.sound_span)))) +
                     " ms of joined tones)");
}

}  // namespace glyphpad::bench
