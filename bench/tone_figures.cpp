// The tone: key to its first audible sample handed to the sound device, and
// the pitch and length of a rendered tone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/figures.hpp"
#include "runtime/sound/tone_synth.hpp"
#include "runtime/core/tone_timing.hpp"
#include "tests/terminal/pty_session.hpp"

namespace glyphpad::bench {

namespace {

using Clock = std::chrono::steady_clock;

void rendered_tone_figures() {
    // Glyph 65's tone: 58 Hz for one clock tick (33 steps).
    const std::uint32_t rate = 48000;
    const std::uint16_t divisor = static_cast<std::uint16_t>(timer_hz / 58);
    ToneSynth synth(rate);
    synth.queue(divisor, 33);
    std::vector<std::int16_t> samples(rate);
    std::size_t length = synth.render(samples);
    // Rising zero crossings give the period; the first and last are whole periods apart.
    std::vector<double> rising;
    for (std::size_t i = 1; i < length; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rising.push_back(static_cast<double>(i - 1) + static_cast<double>(-samples[i - 1]) / (samples[i] - samples[i - 1]));
    double pitch = rising.size() >= 2 ? static_cast<double>(rising.size() - 1) * rate / (rising.back() - rising.front()) : 0.0;
    print_figure("rendered_tone_pitch", pitch, "Hz", "(glyph 65: 1193180 / " + std::to_string(divisor) + " = " +
                                                       std::to_string(1193180.0 / divisor) + " Hz)");
    print_figure("rendered_tone_length", 1000.0 * static_cast<double>(length) / rate, "ms", "(33 steps: 56.640 ms)");
}

void key_to_sound_figure(const std::string& program) {
    // The ALSA "default" device becomes a file plugin writing into a FIFO.
    std::string dir = "/tmp/glyphpad-bench-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string fifo = dir + "/samples", conf = dir + "/alsa.conf";
    mkfifo(fifo.c_str(), 0600);
    {
        std::ifstream in(std::string(GLYPHPAD_SOURCE_DIR) + "/bench/alsa-capture.conf.in");
        std::stringstream text;
        text << in.rdbuf();
        std::string config = text.str();
        const std::string mark = "@CAPTURE_PATH@";
        for (auto at = config.find(mark); at != std::string::npos; at = config.find(mark, at + fifo.size()))
            config.replace(at, mark.size(), fifo);
        std::ofstream(conf) << config;
    }

    std::atomic<bool> done{false};
    std::atomic<long long> first_sound_ns{0};
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY);
        std::int16_t buffer[1024];
        for (ssize_t n; !done && (n = read(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < n / 2; ++i)
                if (buffer[i] != 0 && first_sound_ns == 0)
                    first_sound_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        }
        close(fd);
    });

    std::vector<double> delays;
    {
        testing::PtySession::Options options;
        options.environment.push_back("ALSA_CONFIG_PATH=" + conf);
        testing::PtySession session(program, options);
        session.wait_for([](const testing::VtermScreen& s) { return s.row_text(9).rfind("Hit key!", 0) == 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the device opens meanwhile
        for (int key = 0; key < 20; ++key) {
            first_sound_ns = 0;
            auto sent = Clock::now();
            session.send(std::string(1, static_cast<char>('a' + key)));
            auto deadline = sent + std::chrono::seconds(2);
            while (first_sound_ns == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (first_sound_ns != 0)
                delays.push_back(static_cast<double>(first_sound_ns - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                          sent.time_since_epoch()).count()) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the tone ends, the stream stops
            session.pump();
        }
        stop(session);
    }
    done = true;
    reader.join();
    unlink(fifo.c_str());
    unlink(conf.c_str());
    rmdir(dir.c_str());
    if (delays.empty()) {
        print_figure("key_to_first_sample_median", NAN, "ms", "(no sample arrived: built without ALSA?)");
        return;
    }
    std::sort(delays.begin(), delays.end());
    print_figure("key_to_first_sample_median", delays[delays.size() / 2], "ms",
                 "(target: within about 25 ms; 20 keys, ALSA file plugin)");
}

}  // namespace

void tone_figures(const std::string& program) {
    rendered_tone_figures();
    key_to_sound_figure(program);
}

}  // namespace glyphpad::bench
