// glyphpad_x_tone_bench SITE [WINDOW_TOY]: how soon the tone of the toy on X is heard,
// each beside its minimal program in the same run: the window toy beside a
// minimal SDL2 program (bench/minimal_sdl_tone.cpp: ALSA written on each key
// press), and the browser toy in Debian's Chromium beside a minimal Web
// Audio page (bench/minimal_tone_page: an OscillatorNode started on
// keydown). A private Xvfb under openbox, keys through XTEST, the sound on a
// null sink of the benchmark's on PulseAudio and on PipeWire. Each program
// gets 30 keys 0.4 s apart, then one more after 10 s of quiet; the onset
// runs from sending the key to the start of its sound on the sink's
// monitor. Prints one line per figure; never a pass or a fail.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/print_figure.hpp"
#include "bench/pulse_null_sink.hpp"
#include "bench/sound_onsets.hpp"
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

// Sends the keys of one program.
Sent send_keys(const window::XServer& server) {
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

// Starts the page, then sends its keys; nothing when the page did not run.
std::optional<Sent> play_page(const window::XServer& server, const std::string& url,
                              const std::vector<std::string>& env, const std::string& running) {
    web::Browser browser(server, url, env);
    if (!browser.wait_until_ready()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!server.key("a") || !browser.eventually(running)) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return send_keys(server);
}

// Starts a window program on the server, then sends its keys once it has
// had time to take the focus.
std::optional<Sent> play_window(const window::XServer& server, const std::string& program,
                                std::vector<std::string> env, const std::string& log) {
    env.push_back("DISPLAY=" + server.display());
    web::Process process({program}, env, log);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!process.running()) return std::nullopt;
    return send_keys(server);
}

std::vector<double> onsets(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& starts) {
    return glyphpad::bench::sound_onsets(sent, starts, std::chrono::milliseconds(300));
}

void print_pair(const std::string& name, const std::vector<double>& toy, const std::vector<double>& minimal,
                const std::string& what, const std::string& yardstick) {
    const double t = glyphpad::bench::median_of(toy), m = glyphpad::bench::median_of(minimal);
    print_figure(name, t, "ms",
                 "(median of " + std::to_string(toy.size()) + " keys" + what + "; " + yardstick + " " +
                     std::to_string(m).substr(0, 5) + " ms)");
    print_figure(name + "_ratio", (t + device_ms) / (m + device_ms), "x",
                 "(target: at most 1.25, 10 ms added to both)");
}

void figures(const std::string& site, const std::string& window_toy_program, PulseNullSink::Server kind) {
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
    const std::string log = server.runtime_dir() + "/window.log";
    const auto window_toy = play_window(server, window_toy_program, sink.client_environment(), log);
    const auto window_minimal = play_window(server, GLYPHPAD_MINIMAL_SDL_TONE, sink.client_environment(), log);
    const auto toy = play_page(server, toy_site.url("index.html"), sink.client_environment(),
                               "glyphpadPage.phase === 'running'");
    const auto minimal = play_page(server, minimal_site.url("index.html"), sink.client_environment(),
                                   "minimalTonePage.phase === 'running'");
    const std::vector<Clock::time_point> starts = sink.sound_starts();
    sink.stop_recording();
    manager.stop();
    if (window_toy && window_minimal) {
        print_pair("window_tone_onset_" + name, onsets(window_toy->turns, starts),
                   onsets(window_minimal->turns, starts), " 0.4 s apart, XTEST keys", "minimal SDL2 program");
        print_pair("window_tone_onset_after_quiet_" + name, onsets(window_toy->after_quiet, starts),
                   onsets(window_minimal->after_quiet, starts), " after 10 s of quiet", "minimal SDL2 program");
    } else {
        print_figure("window_tone_onset_" + name, NAN, "ms", "(unavailable: a window program did not start)");
    }
    if (!toy || !minimal) return unavailable("a page did not start");
    print_pair("web_tone_onset_" + name, onsets(toy->turns, starts), onsets(minimal->turns, starts),
               " 0.4 s apart, Chromium, XTEST keys", "minimal Web Audio page");
    print_pair("web_tone_onset_after_quiet_" + name, onsets(toy->after_quiet, starts),
               onsets(minimal->after_quiet, starts), " after 10 s of quiet", "minimal Web Audio page");
}

}  // namespace

int main(int argc, char** argv) {
    // glyphpad_x_tone_bench SITE [WINDOW_TOY]: another build's toys.
    const std::string site = argc > 1 ? argv[1] : "build/bench-web/site";
    const std::string window_toy = argc > 2 ? argv[2] : GLYPHPAD_WINDOW_BINARY;
    for (const auto kind : {PulseNullSink::Server::pulseaudio, PulseNullSink::Server::pipewire})
        figures(site, window_toy, kind);
}
