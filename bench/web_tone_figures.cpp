// glyphpad_web_tone_bench SITE: how soon the browser toy's tone is heard,
// beside a minimal Web Audio page (bench/minimal_tone_page: an
// OscillatorNode started on keydown), in Debian's Chromium on a private Xvfb
// under openbox, keys through XTEST, the sound on a null sink of the
// benchmark's on PulseAudio and on PipeWire. Each page gets 30 keys 0.4 s
// apart, then one more after 10 s of quiet; the onset runs from sending the
// key to the start of its sound on the sink's monitor. Prints one line per
// figure; never a pass or a fail.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/print_figure.hpp"
#include "bench/pulse_null_sink.hpp"
#include "tests/web/browser.hpp"
#include "tests/window/window_manager.hpp"
#include "tests/window/x_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using glyphpad::bench::print_figure;
using glyphpad::bench::PulseNullSink;
namespace web = glyphpad::testing::web;
namespace window = glyphpad::testing::window;

constexpr int keys = 30;
constexpr auto key_gap = std::chrono::milliseconds(400);
constexpr auto quiet = std::chrono::seconds(10);
constexpr double device_ms = 10.0;  // a sound card's own buffer, added to both

struct Sent {
    std::vector<Clock::time_point> turns;
    std::vector<Clock::time_point> after_quiet;
};

// Starts the page, then sends its keys; nothing when the page did not run.
std::optional<Sent> play(const window::XServer& server, const std::string& url, const std::vector<std::string>& env,
                         const std::string& running) {
    web::Browser browser(server, url, env);
    if (!browser.wait_until_ready()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!server.key("a") || !browser.eventually(running)) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Sent sent;
    for (int key = 0; key < keys; ++key) {
        sent.turns.push_back(Clock::now());
        server.key(std::string(1, static_cast<char>('b' + key % 24)));
        std::this_thread::sleep_for(key_gap);
    }
    std::this_thread::sleep_for(quiet);
    sent.after_quiet.push_back(Clock::now());
    server.key("c");
    std::this_thread::sleep_for(key_gap);
    return sent;
}

std::vector<double> onsets(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& starts) {
    std::vector<double> delays;
    for (const Clock::time_point at : sent) {
        const auto heard = std::lower_bound(starts.begin(), starts.end(), at);
        if (heard != starts.end() && *heard - at < std::chrono::milliseconds(300))
            delays.push_back(std::chrono::duration<double, std::milli>(*heard - at).count());
    }
    return delays;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_pair(const std::string& name, const std::vector<double>& toy, const std::vector<double>& minimal,
                const std::string& what) {
    const double t = median(toy), m = median(minimal);
    print_figure(name, t, "ms",
                 "(median of " + std::to_string(toy.size()) + " keys" + what + "; minimal Web Audio page " +
                     std::to_string(m).substr(0, 5) + " ms)");
    print_figure(name + "_ratio", (t + device_ms) / (m + device_ms), "x",
                 "(target: at most 1.25, 10 ms added to both)");
}

void figures(const std::string& site, PulseNullSink::Server kind) {
    const std::string name = kind == PulseNullSink::Server::pipewire ? "pipewire" : "pulseaudio";
    const auto unavailable = [&](const std::string& why) {
        print_figure("web_tone_onset_" + name, NAN, "ms", "(unavailable: " + why + ")");
    };
    PulseNullSink sink(kind);
    if (!sink.running()) return unavailable(sink.failure());
    window::XServer server(1280, 800);
    if (!server.ready()) return unavailable(server.why_not());
    window::WindowManager manager(server, {"openbox", "--config-file", GLYPHPAD_OPENBOX_RC});
    if (!manager.wait_until_ready()) return unavailable(manager.why_not());
    web::StaticServer toy_site(site);
    web::StaticServer minimal_site(GLYPHPAD_MINIMAL_TONE_PAGE);
    if (!toy_site.port() || !minimal_site.port()) return unavailable("python3's http.server did not start");
    if (!sink.start_recording()) return unavailable(sink.failure());
    const auto toy = play(server, toy_site.url("index.html"), sink.client_environment(),
                          "glyphpadPage.phase === 'running'");
    const auto minimal = play(server, minimal_site.url("index.html"), sink.client_environment(),
                              "minimalTonePage.phase === 'running'");
    const std::vector<Clock::time_point> starts = sink.sound_starts();
    sink.stop_recording();
    manager.stop();
    if (!toy || !minimal) return unavailable("a page did not start");
    print_pair("web_tone_onset_" + name, onsets(toy->turns, starts), onsets(minimal->turns, starts),
               " 0.4 s apart, Chromium, XTEST keys");
    print_pair("web_tone_onset_after_quiet_" + name, onsets(toy->after_quiet, starts),
               onsets(minimal->after_quiet, starts), " after 10 s of quiet");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string site = argc > 1 ? argv[1] : "build/bench-web/site";
    for (const auto kind : {PulseNullSink::Server::pulseaudio, PulseNullSink::Server::pipewire}) figures(site, kind);
}
