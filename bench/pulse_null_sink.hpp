// A sound server of the benchmark's own that keeps real time: PulseAudio,
// or PipeWire with its PulseAudio service (pipewire-pulse) and WirePlumber,
// with one null sink, reached through a socket in a temporary directory,
// and a recording of the sink's monitor. ALSA programs reach it through
// ALSA's pulse plugin with the configuration that client_environment()
// names. Nothing of the user's own sound setup is used or touched: the
// PipeWire instance has its own runtime directory, no session bus, and
// watches no sound, camera or Bluetooth device.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glyphpad::bench {

class PulseNullSink {
public:
    static constexpr unsigned rate = 48000;  // mono, S16_LE

    // Starts the server and waits (up to a few seconds) until it takes
    // clients. When that fails, running() is false and failure() says why.
    // With `later`, only the directory and the client environment are made:
    // clients find no server there until start().
    enum class Start { now, later };
    enum class Server { pulseaudio, pipewire };
    explicit PulseNullSink(Start when = Start::now, Server server = Server::pulseaudio);
    explicit PulseNullSink(Server server) : PulseNullSink(Start::now, server) {}
    // Starts the server of a sink made `later`; whether it runs.
    bool start();
    ~PulseNullSink();  // stops the recording and the server, removes the directory
    PulseNullSink(const PulseNullSink&) = delete;
    PulseNullSink& operator=(const PulseNullSink&) = delete;

    bool running() const { return server_ > 0; }
    const std::string& failure() const { return failure_; }

    // NAME=value entries that send a client's sound (ALSA "default" and
    // PulseAudio clients alike) to the null sink.
    std::vector<std::string> client_environment() const;

    // Records what the sink plays, from now on; false (with failure() set)
    // when no recording starts.
    bool start_recording();
    // Ends the recording; the samples played since start_recording().
    std::vector<std::int16_t> stop_recording();
    // When the recording received the start of each sound so far (its
    // first sample after 10 ms of silence or more), on the steady clock.
    // That is at most the monitor's latency (a few ms) after it played.
    std::vector<std::chrono::steady_clock::time_point> sound_starts();

private:
    // Starts a program found on PATH with the client environment (a
    // server's part: without the client's ALSA and server settings), its
    // standard output and error on the given descriptors; -1 on failure.
    // With Wait::for_exit it returns once the program has ended: -1 unless
    // it succeeded.
    enum class Wait { for_start, for_exit };
    pid_t spawn(const std::vector<std::string>& argv, int out_fd, int err_fd, bool server = false,
                Wait mode = Wait::for_start);
    void read_recording(int fd);
    bool start_pulseaudio();
    bool start_pipewire();
    // Waits until `path` exists while `pid` runs; false (with failure() set
    // from the log) when it does not come.
    bool wait_for_path(const std::string& path, pid_t pid, const std::string& name, const std::string& log);
    // Where clients reach the server.
    std::string socket_path() const;

    std::string dir_;
    std::string failure_;
    Server kind_;
    pid_t server_ = -1;
    std::vector<pid_t> helpers_;  // PipeWire's session manager and PulseAudio service
    pid_t recorder_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::vector<std::chrono::steady_clock::time_point> sound_starts_;
    std::atomic<bool> recording_started_{false};
};

}  // namespace glyphpad::bench
