#include "bench/pulse_null_sink.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace glyphpad::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* sink_name = "glyphpad_bench";
constexpr auto start_timeout = std::chrono::seconds(5);

bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void end_process(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        if (exited(pid)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string last_line(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

PulseNullSink::PulseNullSink(Start when, Server server) : kind_(server) {
    char pattern[] = "/tmp/glyphpad-pulse-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        failure_ = std::string("no temporary directory: ") + std::strerror(errno);
        return;
    }
    dir_ = pattern;
    ::mkdir((dir_ + "/run").c_str(), 0700);
    ::mkdir((dir_ + "/home").c_str(), 0700);
    // The whole ALSA configuration of the client: its default PCM is the
    // server's sink.
    std::ofstream(dir_ + "/asound.conf") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    if (when == Start::now) start();
}

std::string PulseNullSink::socket_path() const {
    // pipewire-pulse too makes it in PULSE_RUNTIME_PATH.
    return dir_ + "/run/native";
}

bool PulseNullSink::start() {
    if (dir_.empty() || running()) return running();
    return kind_ == Server::pipewire ? start_pipewire() : start_pulseaudio();
}

bool PulseNullSink::wait_for_path(const std::string& path, pid_t pid, const std::string& name, const std::string& log) {
    const auto deadline = Clock::now() + start_timeout;
    while (::access(path.c_str(), F_OK) != 0) {
        const bool gone = exited(pid);
        if (gone || Clock::now() >= deadline) {
            if (!gone) end_process(pid);
            failure_ = name + " did not start: " + last_line(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool PulseNullSink::start_pipewire() {
    // WirePlumber links the streams to the sink; it is kept from every
    // device of the machine's (Bluetooth's only through D-Bus, which it has
    // not).
    const std::string config = dir_ + "/config/wireplumber";
    std::filesystem::create_directories(config + "/main.lua.d");
    std::ofstream(config + "/main.lua.d/51-glyphpad-bench.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
    const std::string log = dir_ + "/server.log";
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto give_up = [&](const std::string& why) {
        if (log_fd >= 0) ::close(log_fd);
        for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) end_process(*it);
        helpers_.clear();
        end_process(server_);
        server_ = -1;
        if (!why.empty()) failure_ = why;
        return false;
    };
    // A session bus of its own: WirePlumber gives up without one.
    const pid_t bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + dir_ + "/run/bus"},
                            log_fd, log_fd, true);
    if (bus <= 0) return give_up("dbus-daemon cannot be started (Debian: dbus)");
    helpers_.push_back(bus);
    if (!wait_for_path(dir_ + "/run/bus", bus, "dbus-daemon", log)) return give_up("");
    const pid_t pipewire = spawn({"pipewire"}, log_fd, log_fd, true);
    if (pipewire <= 0) return give_up("pipewire cannot be started (Debian: pipewire pipewire-pulse wireplumber)");
    server_ = pipewire;
    if (!wait_for_path(dir_ + "/run/pipewire-0", pipewire, "pipewire", log)) return give_up("");
    // The socket comes before the server takes clients.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* helper : {"wireplumber", "pipewire-pulse"}) {
        pid_t pid = spawn({helper}, log_fd, log_fd, true);
        for (int again = 0; pid <= 0 && again < 5; ++again) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pid = spawn({helper}, log_fd, log_fd, true);
        }
        if (pid <= 0)
            return give_up(std::string(helper) + " cannot be started (Debian: pipewire-pulse wireplumber): " + last_line(log));
        helpers_.push_back(pid);
    }
    if (!wait_for_path(socket_path(), helpers_.back(), "pipewire-pulse", log)) return give_up("");
    if (spawn({"pactl", "load-module", "module-null-sink", std::string("sink_name=") + sink_name, "rate=48000",
               "channels=1", "format=s16le"},
              log_fd, log_fd, false, Wait::for_exit) <= 0)
        return give_up("pipewire-pulse made no null sink: " + last_line(log));
    if (log_fd >= 0) ::close(log_fd);
    return true;
}

bool PulseNullSink::start_pulseaudio() {
    const std::string log = dir_ + "/server.log";
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // No daemon, no idle exit, no configuration files (-n), no client may
    // end it. As root it only warns that it is not meant for root: a
    // private server like this one is what it needs.
    server_ = spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit",
                     "--use-pid-file=no", "--disable-shm=no", "--log-target=stderr",
                     std::string("--load=module-null-sink sink_name=") + sink_name +
                         " rate=48000 channels=1 format=s16le",
                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/run/native"},
                    log_fd, log_fd);
    if (log_fd >= 0) ::close(log_fd);
    if (server_ <= 0) {
        failure_ = "pulseaudio cannot be started (Debian: pulseaudio pulseaudio-utils libasound2-plugins)";
        server_ = -1;
        return false;
    }
    const auto deadline = Clock::now() + start_timeout;
    while (::access((dir_ + "/run/native").c_str(), F_OK) != 0) {
        const bool gone = exited(server_);
        if (gone || Clock::now() >= deadline) {
            if (!gone) end_process(server_);
            failure_ = "pulseaudio did not start: " + last_line(log);
            server_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

PulseNullSink::~PulseNullSink() {
    if (recorder_ > 0) stop_recording();
    for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) end_process(*it);
    end_process(server_);
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::vector<std::string> PulseNullSink::client_environment() const {
    return {"PULSE_SERVER=unix:" + socket_path(), "PULSE_RUNTIME_PATH=" + dir_ + "/run",
            "XDG_RUNTIME_DIR=" + dir_ + "/run", "PIPEWIRE_RUNTIME_DIR=" + dir_ + "/run",
            "XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_ + "/home",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_ + "/run/bus",
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_ + "/run/no-system-bus",
            "PULSE_SINK=" + std::string(sink_name), "ALSA_CONFIG_PATH=" + dir_ + "/asound.conf"};
}

pid_t PulseNullSink::spawn(const std::vector<std::string>& argv, int out_fd, int err_fd, bool server, Wait mode) {
    std::vector<std::string> extra = client_environment();
    if (server) {
        // PipeWire's own parts must not reach ALSA's default through the
        // pulse plugin: that is PipeWire itself.
        std::erase_if(extra, [](const std::string& e) {
            return e.starts_with("ALSA_CONFIG_PATH=") || e.starts_with("PULSE_SERVER=") || e.starts_with("PULSE_SINK=");
        });
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    // The caller may block or ignore signals (a test does); the servers
    // start with none of that.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    if (mode == Wait::for_exit) {
        int status = -1;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        return pid;
    }
    // posix_spawnp may report a missing program only as exit status 127.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
    return pid;
}

bool PulseNullSink::start_recording() {
    if (!running()) return false;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        failure_ = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    recorder_ = spawn({"parec", std::string("--device=") + sink_name + ".monitor", "--raw", "--format=s16le",
                       "--rate=48000", "--channels=1", "--latency-msec=5"},
                      pipe_fds[1], null_fd);
    ::close(pipe_fds[1]);
    if (null_fd >= 0) ::close(null_fd);
    if (recorder_ <= 0) {
        ::close(pipe_fds[0]);
        recorder_ = -1;
        failure_ = "parec cannot be started (Debian: pulseaudio-utils)";
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        samples_.clear();
        sound_starts_.clear();
    }
    recording_started_ = false;
    reader_ = std::thread([this, fd = pipe_fds[0]] { read_recording(fd); });
    // The monitor of a running null sink delivers silence at once.
    const auto deadline = Clock::now() + start_timeout;
    while (!recording_started_ && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!recording_started_) {
        stop_recording();
        failure_ = "the sink's monitor gave no samples";
        return false;
    }
    return true;
}

void PulseNullSink::read_recording(int fd) {
    std::vector<char> buffer(4096);
    std::size_t odd = 0;  // a byte of a sample split between two reads
    char carry = 0;
    constexpr std::size_t silence_before_start = rate / 100;
    std::size_t silent = silence_before_start;  // zeros in a row so far
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + odd, buffer.size() - odd);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const auto arrived = Clock::now();
        if (odd != 0) buffer[0] = carry;
        const std::size_t bytes = odd + static_cast<std::size_t>(n);
        const std::size_t whole = bytes / 2;
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < whole; ++i) {
                std::int16_t s;
                std::memcpy(&s, buffer.data() + 2 * i, 2);
                samples_.push_back(s);
                if (s != 0 && silent >= silence_before_start) sound_starts_.push_back(arrived);
                silent = s == 0 ? silent + 1 : 0;
            }
        }
        odd = bytes % 2;
        if (odd != 0) carry = buffer[bytes - 1];
        recording_started_ = true;
    }
    ::close(fd);
}

std::vector<Clock::time_point> PulseNullSink::sound_starts() {
    const std::lock_guard lock(mutex_);
    return sound_starts_;
}

std::vector<std::int16_t> PulseNullSink::stop_recording() {
    end_process(recorder_);
    recorder_ = -1;
    if (reader_.joinable()) reader_.join();
    const std::lock_guard lock(mutex_);
    return std::move(samples_);
}

}  // namespace glyphpad::bench
