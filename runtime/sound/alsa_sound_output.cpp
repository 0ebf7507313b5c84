// The speaker through ALSA: a thread of its own opens the "default" PCM and
// feeds it from a ToneSynth. play() and silence() only hand work to that
// thread under a small mutex; they never wait for the device.
//
// The stream runs only while there is something to play: once the last tone
// has been written and has had time to play out, the stream is stopped and
// the thread sleeps on its condition variable until the next call.
//
// ALSA must never write to the terminal (it shows a full-screen picture in
// raw mode), so its error handler is replaced before any other ALSA call.
// If the device cannot be opened, or fails for good, the object goes on
// accepting calls and nothing is heard.
#include "runtime/sound/sound_output.hpp"

#if GLYPHPAD_HAVE_ALSA
#include "runtime/sound/tone_synth.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
static void glyphpad_quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
}
#endif

namespace glyphpad {
namespace {

class SilentSoundOutput final : public SoundOutput {
public:
    void play(std::uint16_t, std::uint32_t) override {}
    void silence() override {}
};

#if GLYPHPAD_HAVE_ALSA

using Clock = std::chrono::steady_clock;

// What we ask of the device: a tone must be heard within a few periods of
// play(), so the buffer is kept short.
constexpr unsigned wanted_rate = 48000;
constexpr unsigned periods_per_second = 200;  // 5 ms periods
constexpr unsigned periods_per_buffer = 4;    // 20 ms of buffer
// How long one wait for room in the buffer may take before the thread looks
// at its commands again, and how long the device may refuse all room
// before the stream is given up and restarted.
constexpr int wait_ms = 100;
constexpr auto stall_limit = std::chrono::seconds(2);
// Tones waiting for the sound thread beyond this are dropped.
constexpr std::size_t max_pending = 4096;

// The PCM, used from the sound thread only.
class Pcm {
public:
    Pcm() = default;
    Pcm(const Pcm&) = delete;
    Pcm& operator=(const Pcm&) = delete;
    ~Pcm() { close(); }

    bool open();
    void close();
    bool is_open() const { return pcm_ != nullptr; }
    unsigned rate() const { return rate_; }
    std::size_t period() const { return period_; }

    // Frames that can be written now: waits (up to wait_ms) while the buffer
    // is full. 0 when the wait ran out; -1 when the device failed for good.
    long room();
    // Writes mono frames, waiting for room while the device is full. Before
    // every wait it asks `interrupted` and stops writing when that says so.
    // false when the device failed for good.
    bool write(std::span<const std::int16_t> mono, const std::function<bool()>& interrupted);
    // Drops what is queued and makes the stream ready to start again.
    void stop();
    // Time until what was written has been played.
    Clock::duration queued_time();

private:
    bool recover(int err) { return snd_pcm_recover(pcm_, err, 1) >= 0; }

    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 0;
    unsigned channels_ = 1;
    std::size_t period_ = 0;
    bool written_ = false;  // frames written since the stream was last stopped
    std::vector<std::int16_t> frames_;  // interleaved copy, when not mono
};

bool Pcm::open() {
    // Non-blocking, so a busy device says so instead of holding the thread.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return false;
    }
    snd_pcm_hw_params_t* hw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw) < 0) {
        close();
        return false;
    }
    unsigned channels = 1;
    unsigned rate = wanted_rate;
    bool ok = snd_pcm_hw_params_any(pcm_, hw) >= 0 &&
              snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
              snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels) >= 0 &&
              snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr) >= 0 && rate > 0;
    if (ok) {
        // Near values: whatever the device grants is used as it is.
        snd_pcm_uframes_t period = std::max(1u, rate / periods_per_second);
        snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
        snd_pcm_uframes_t buffer = period * periods_per_buffer;
        snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
        ok = snd_pcm_hw_params(pcm_, hw) >= 0 &&
             snd_pcm_hw_params_get_period_size(hw, &period, nullptr) >= 0 && period > 0;
        period_ = period;
    }
    snd_pcm_hw_params_free(hw);
    if (!ok) {
        close();
        return false;
    }
    rate_ = rate;
    channels_ = std::max(1u, channels);

    snd_pcm_sw_params_t* sw = nullptr;
    if (snd_pcm_sw_params_malloc(&sw) >= 0) {
        if (snd_pcm_sw_params_current(pcm_, sw) >= 0) {
            // Start on the first frame written: no silence ahead of a tone.
            snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1);
            snd_pcm_sw_params_set_avail_min(pcm_, sw, period_);
            // If the buffer ever runs dry, play zeros rather than old data.
            snd_pcm_uframes_t boundary = 0;
            if (snd_pcm_sw_params_get_boundary(sw, &boundary) >= 0) {
                snd_pcm_sw_params_set_silence_threshold(pcm_, sw, 0);
                snd_pcm_sw_params_set_silence_size(pcm_, sw, boundary);
            }
            snd_pcm_sw_params(pcm_, sw);
        }
        snd_pcm_sw_params_free(sw);
    }
    return true;
}

void Pcm::close() {
    if (pcm_ == nullptr) return;
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

long Pcm::room() {
    for (int errors = 0; errors < 8;) {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
        if (avail < 0) {
            ++errors;
            if (!recover(static_cast<int>(avail))) return -1;
            continue;
        }
        if (static_cast<std::size_t>(avail) >= period_ ||
            (avail > 0 && snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)) {
            return static_cast<long>(avail);
        }
        const int ready = snd_pcm_wait(pcm_, wait_ms);
        if (ready == 0) return 0;
        if (ready < 0) {
            ++errors;
            if (!recover(ready)) return -1;
        }
    }
    return -1;
}

bool Pcm::write(std::span<const std::int16_t> mono, const std::function<bool()>& interrupted) {
    const std::int16_t* data = mono.data();
    if (channels_ > 1) {
        frames_.resize(mono.size() * channels_);
        for (std::size_t i = 0; i < mono.size(); ++i) {
            std::fill_n(frames_.begin() + static_cast<std::ptrdiff_t>(i * channels_), channels_,
                        mono[i]);
        }
        data = frames_.data();
    }
    std::size_t left = mono.size();
    int errors = 0;
    int waits = 0;
    while (left > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, left);
        if (n == -EAGAIN) {
            // Full after all: wait for room, but not forever, and not past
            // a cut or a quit.
            if (++waits > 20 || interrupted()) return true;
            snd_pcm_wait(pcm_, wait_ms);
            continue;
        }
        if (n < 0) {
            if (++errors > 8 || !recover(static_cast<int>(n))) return false;
            continue;
        }
        written_ = true;
        data += static_cast<std::size_t>(n) * channels_;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void Pcm::stop() {
    if (!written_) return;  // already stopped and ready
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    written_ = false;
}

Clock::duration Pcm::queued_time() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(
        static_cast<long long>(delay) * 1000000 / static_cast<long long>(rate_)));
}

class AlsaSoundOutput final : public SoundOutput {
public:
    AlsaSoundOutput() : thread_([this] { run(); }) {}

    ~AlsaSoundOutput() override {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void play(std::uint16_t divisor, std::uint32_t steps) override {
        if (steps == 0) return;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.size() >= max_pending) return;
            pending_.push_back({divisor, steps});
        }
        wake_.notify_one();
    }

    void silence() override {
        {
            const std::lock_guard lock(mutex_);
            pending_.clear();
            cut_ = true;
        }
        wake_.notify_one();
    }

private:
    struct Tone {
        std::uint16_t divisor;
        std::uint32_t steps;
    };

    void run();
    void run_without_device();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Tone> pending_;  // played since the thread last looked
    bool cut_ = false;           // silence() since the thread last looked
    bool quit_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

void AlsaSoundOutput::run_without_device() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || cut_ || !pending_.empty(); });
        if (quit_) return;
        pending_.clear();
        cut_ = false;
    }
}

void AlsaSoundOutput::run() {
    Pcm pcm;
    if (!pcm.open()) {
        run_without_device();
        return;
    }
    ToneSynth synth(pcm.rate());
    std::vector<std::int16_t> chunk(pcm.period());
    std::vector<Tone> tones;
    const auto period_time = std::chrono::duration_cast<Clock::duration>(
        std::chrono::microseconds(1000000LL * static_cast<long long>(pcm.period()) / pcm.rate()));

    // After the last tone is written the stream plays out until this time,
    // then stops.
    bool playing_out = false;
    Clock::time_point played_out;
    // Since when the device has given no room.
    bool stalled = false;
    Clock::time_point stalled_since;

    for (;;) {
        bool cut = false;
        {
            std::unique_lock lock(mutex_);
            const auto has_work = [this] { return quit_ || cut_ || !pending_.empty(); };
            if (synth.idle()) {
                if (playing_out) {
                    wake_.wait_until(lock, played_out, has_work);
                } else {
                    wake_.wait(lock, has_work);
                }
            }
            if (quit_) break;
            cut = std::exchange(cut_, false);
            tones.swap(pending_);
        }
        if (cut) {
            synth.cut();
            pcm.stop();
            playing_out = false;
        }
        for (const Tone& t : tones) synth.queue(t.divisor, t.steps);
        tones.clear();

        if (synth.idle()) {
            if (playing_out && Clock::now() >= played_out) {
                pcm.stop();
                playing_out = false;
            }
            continue;
        }

        const long room = pcm.room();
        if (room < 0) break;
        if (room == 0) {
            const auto now = Clock::now();
            if (!stalled) {
                stalled = true;
                stalled_since = now;
            } else if (now - stalled_since > stall_limit) {
                // The device takes nothing: give up what was queued and
                // start the stream afresh with the next tone.
                synth.cut();
                pcm.stop();
                stalled = false;
                playing_out = false;
            }
            continue;
        }
        stalled = false;

        const std::size_t n = std::min(chunk.size(), static_cast<std::size_t>(room));
        const std::size_t got = synth.render(std::span(chunk.data(), n));
        const auto interrupted = [this] {
            const std::lock_guard lock(mutex_);
            return quit_ || cut_;
        };
        if (got > 0 && !pcm.write(std::span<const std::int16_t>(chunk.data(), got), interrupted)) break;
        if (synth.idle()) {
            const auto queued = pcm.queued_time();
            playing_out = true;
            played_out = Clock::now() +
                         (queued > Clock::duration::zero() ? queued + period_time : queued);
        }
    }

    const bool quitting = [this] {
        const std::lock_guard lock(mutex_);
        return quit_;
    }();
    pcm.close();
    if (!quitting) run_without_device();  // the device failed for good
}

#endif  // GLYPHPAD_HAVE_ALSA

}  // namespace

std::unique_ptr<SoundOutput> start_default_sound_output() {
#if GLYPHPAD_HAVE_ALSA
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(glyphpad_quiet_alsa); });
    try {
        return std::make_unique<AlsaSoundOutput>();
    } catch (const std::system_error&) {
        // No thread to be had: no sound either.
    }
#endif
    return std::make_unique<SilentSoundOutput>();
}

}  // namespace glyphpad
