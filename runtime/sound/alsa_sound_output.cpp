// The speaker through ALSA: a thread of its own opens the "default" PCM and
// feeds it from a ToneStream. play() and silence() only hand work to that
// thread under a small mutex, with the time they were called; they never
// wait for the device.
//
// Each tone is written whole as soon as it is placed (see tone_stream.hpp):
// a key's tone reaches the device within moments of play(), and a tone
// that joins is in the device long before the join. The thread wakes up
// only for calls, for the last millisecond of a sound (written a margin
// before the sound ends), and for room in the buffer.
//
// The stream runs only while there is something to play: once the last tone
// has been written and has had time to play out, the stream is stopped and
// the thread sleeps on its condition variable until the next call.
//
// ALSA must never write to the terminal (it shows a full-screen picture in
// raw mode), so its error handler is replaced before any other ALSA call.
// If the device cannot be opened, or fails for good, the object goes on
// accepting calls and nothing is heard meanwhile; the thread tries the
// device again at most once every 2 s (see wait_for_next_try), because in a
// session of its own the toy may start before the sound server does.
#include "runtime/sound/sound_output.hpp"

#if GLYPHPAD_HAVE_ALSA
#include "runtime/process/thread_signal_stack.hpp"
#include "runtime/sound/tone_stream.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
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

constexpr unsigned wanted_rate = 48000;
// A sound's last millisecond is written this long before the sound ends (see
// tone_stream.hpp): the sound thread may wake up this late without a gap.
constexpr auto decide_margin = std::chrono::milliseconds(10);
// Tones are written whole as soon as they are placed: the buffer holds the
// sounding tone and the ones handed over behind it (up to four of 56.6 ms),
// and starts with the first frame written, so its size adds no delay.
constexpr unsigned periods_per_second = 200;  // 5 ms periods
constexpr unsigned periods_per_buffer = 48;   // 240 ms of buffer
// How long one wait for room in the buffer may take before the thread looks
// at its commands again, and how long the device may refuse all room
// before the stream is given up and restarted.
constexpr int wait_ms = 100;
constexpr auto stall_limit = std::chrono::seconds(2);
// Silence written after each sound's end.
constexpr unsigned end_padding_ms = 10;
// How long a stream that has played out stays started: a key within it is
// heard sooner.
constexpr auto keep_running = std::chrono::seconds(30);
// Tones waiting for the sound thread beyond this are dropped.
constexpr std::size_t max_pending = 4096;
// Without a device, the thread tries to open it again at most this often.
constexpr auto retry_interval = std::chrono::seconds(2);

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

    // Frames that can be written now, without waiting; -1 when the device
    // failed for good.
    long room();
    // Writes mono frames, waiting for room while the device is full. Before
    // every wait it asks `interrupted` and stops writing when that says so.
    // false when the device failed for good.
    bool write(std::span<const std::int16_t> mono, const std::function<bool()>& interrupted);
    // Drops what is queued and makes the stream ready to start again.
    void stop();
    // Time until what was written has been played.
    Clock::duration queued_time();
    // Whether the device ran dry (and was restarted) since the last call.
    bool take_ran_dry() { return std::exchange(ran_dry_, false); }

private:
    bool recover(int err) {
        if (err == -EPIPE) {
            // Ran dry: the stream starts again with the next frame written.
            ran_dry_ = true;
            written_ = false;
            frames_written_ = 0;
        }
        return snd_pcm_recover(pcm_, err, 1) >= 0;
    }

    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 0;
    unsigned channels_ = 1;
    std::size_t period_ = 0;
    bool written_ = false;  // frames written since the stream was last stopped
    bool ran_dry_ = false;
    // Since the stream's first frame was written, and how many since.
    Clock::time_point first_write_;
    std::int64_t frames_written_ = 0;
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
    for (int errors = 0; errors < 8; ++errors) {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
        if (avail >= 0) return static_cast<long>(avail);
        if (!recover(static_cast<int>(avail))) return -1;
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
        if (!written_) first_write_ = Clock::now();
        written_ = true;
        frames_written_ += n;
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
    frames_written_ = 0;
}

Clock::duration Pcm::queued_time() {
    const auto frames_time = [this](std::int64_t frames) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::microseconds(frames * 1000000 / static_cast<std::int64_t>(rate_)));
    };
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
    // Some devices report nothing queued until they have reported at all
    // (ALSA's pulse plugin does, early in a stream): what was written
    // cannot have played faster than the clock since the first frame.
    const Clock::duration unplayed =
        written_ ? frames_time(frames_written_) - (Clock::now() - first_write_) : Clock::duration::zero();
    return std::max({frames_time(delay), unplayed, Clock::duration::zero()});
}

class AlsaSoundOutput final : public SoundOutput {
public:
    AlsaSoundOutput() : thread_(start_thread("glyphpad-sound", [this] { run(); })) {}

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
            pending_.push_back(starts_.place(divisor, steps, now_ns()));
        }
        wake_.notify_one();
    }

    void silence() override {
        {
            const std::lock_guard lock(mutex_);
            pending_.clear();
            starts_.silence();
            cut_ = true;
        }
        wake_.notify_one();
    }

private:
    static std::int64_t now_ns() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    enum class End { quit, device_failed };

    void run();
    // Plays on the open device until the object is destroyed or the device
    // fails for good.
    End play_on(Pcm& pcm);
    // Without a device: drops what is played until it is time to try the
    // device again; false when the object is being destroyed instead.
    bool wait_for_next_try(Clock::time_point& last_try);

    std::mutex mutex_;
    std::condition_variable wake_;
    ToneStarts starts_;               // where play() puts each tone on the timeline
    std::vector<TimedTone> pending_;  // played since the thread last looked
    bool cut_ = false;           // silence() since the thread last looked
    bool quit_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

void AlsaSoundOutput::run() {
    Clock::time_point last_try = Clock::now();
    for (;;) {
        {
            Pcm pcm;
            if (pcm.open() && play_on(pcm) == End::quit) return;
        }
        if (!wait_for_next_try(last_try)) return;
    }
}

// A tone played at least retry_interval after the last try makes the thread
// try at once, and it is heard if the device opens. One played sooner is
// dropped, and the thread tries once the interval is over, so that the
// device is there for the next key. While no tone is played the thread
// sleeps: a machine without sound pays nothing for the retries.
bool AlsaSoundOutput::wait_for_next_try(Clock::time_point& last_try) {
    std::unique_lock lock(mutex_);
    const auto has_work = [this] { return quit_ || cut_ || !pending_.empty(); };
    bool wanted = false;  // a tone was dropped since the last try
    for (;;) {
        if (wanted) {
            wake_.wait_until(lock, last_try + retry_interval, has_work);
        } else {
            wake_.wait(lock, has_work);
        }
        if (quit_) return false;
        cut_ = false;
        const auto now = Clock::now();
        if ((wanted || !pending_.empty()) && now - last_try >= retry_interval) {
            last_try = now;
            return true;  // the tones still pending are played if the device opens
        }
        if (!pending_.empty()) {
            pending_.clear();
            wanted = true;
        }
    }
}

AlsaSoundOutput::End AlsaSoundOutput::play_on(Pcm& pcm) {
    ToneStream stream(pcm.rate(), std::chrono::nanoseconds(decide_margin).count());
    std::vector<std::int16_t> chunk(pcm.period() * periods_per_buffer);
    std::vector<TimedTone> tones;
    const auto period_time = std::chrono::duration_cast<Clock::duration>(
        std::chrono::microseconds(1000000LL * static_cast<long long>(pcm.period()) / pcm.rate()));

    // After the last sample is written the stream plays out until this
    // time; it is stopped only after a longer quiet, since a sound server
    // starts a stopped stream a few milliseconds slower than one that has
    // merely run dry.
    bool playing_out = false;
    Clock::time_point played_out;
    std::optional<Clock::time_point> stop_at;
    // When the thread has to look again without a call: for room in the
    // buffer, for the time a tone's end is decided, or for the play out.
    std::optional<Clock::time_point> next_look;
    // Since when the device has given no room.
    bool stalled = false;
    Clock::time_point stalled_since;
    const auto look_again = [&](std::int64_t now) -> std::optional<Clock::time_point> {
        // Samples left over for want of room: once a period has played.
        if (stream.ready(now)) return Clock::now() + period_time;
        if (const auto due = stream.next_due())
            return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(*due)));
        if (playing_out) return played_out;
        return stop_at;
    };

    for (;;) {
        bool cut = false;
        std::int64_t now = 0;
        {
            std::unique_lock lock(mutex_);
            const auto has_work = [this] { return quit_ || cut_ || !pending_.empty(); };
            if (next_look) {
                wake_.wait_until(lock, *next_look, has_work);
            } else {
                wake_.wait(lock, has_work);
            }
            if (quit_) break;
            cut = std::exchange(cut_, false);
            tones.swap(pending_);
            // Read under the lock: every tone placed before this time is in
            // `tones`, so a sound's end decided at it misses no joined tone.
            now = now_ns();
        }
        next_look.reset();
        if (cut) {
            // Drops what the device holds: the sound stops at once.
            stream.cut();
            pcm.stop();
            playing_out = false;
        }
        for (const TimedTone& t : tones) stream.add(t);
        tones.clear();

        if (playing_out && Clock::now() >= played_out) {
            // Everything written has been played: the next sound starts
            // afresh, with no silence before it.
            stream.device_stopped();
            playing_out = false;
            stop_at = Clock::now() + keep_running;
        }
        if (stop_at && stream.idle() && Clock::now() >= *stop_at) {
            pcm.stop();
            stop_at.reset();
        }
        if (!stream.ready(now)) {
            next_look = look_again(now);
            continue;
        }

        const long room = pcm.room();
        if (room < 0) break;
        if (pcm.take_ran_dry()) stream.device_stopped();
        if (room == 0) {
            const auto at = Clock::now();
            if (!stalled) {
                stalled = true;
                stalled_since = at;
            } else if (at - stalled_since > stall_limit) {
                // The device takes nothing: give up what was queued and
                // start the stream afresh with the next tone.
                stream.cut();
                pcm.stop();
                stalled = false;
                playing_out = false;
                continue;
            }
            next_look = at + period_time;
            continue;
        }
        stalled = false;

        const std::size_t n = std::min(chunk.size(), static_cast<std::size_t>(room));
        const std::size_t got = stream.render(std::span(chunk.data(), n), now);
        const auto interrupted = [this] {
            const std::lock_guard lock(mutex_);
            return quit_ || cut_;
        };
        if (got > 0 && !pcm.write(std::span<const std::int16_t>(chunk.data(), got), interrupted)) break;
        if (pcm.take_ran_dry()) stream.device_stopped();
        stop_at.reset();
        playing_out = stream.idle();
        if (playing_out) {
            // A sound server may keep back a sound's last samples until it
            // has a whole block of its own (PipeWire's quantum), and play
            // them only before the next sound: silence after the end lets
            // them through now.
            std::fill(chunk.begin(), chunk.end(), std::int16_t{0});
            const std::size_t pad = std::min(chunk.size(), static_cast<std::size_t>(pcm.rate() / 1000 * end_padding_ms));
            if (!pcm.write(std::span<const std::int16_t>(chunk.data(), pad), interrupted)) break;
            played_out = Clock::now() + pcm.queued_time() + period_time;
        }
        next_look = look_again(now);
    }

    const std::lock_guard lock(mutex_);
    return quit_ ? End::quit : End::device_failed;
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
