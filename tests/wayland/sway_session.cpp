#include "tests/wayland/sway_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace glyphpad::testing::wayland {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointers_to(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `program` is on the account's PATH.
bool installed(const Account& account, const std::string& program) {
    std::istringstream directories(account.shell_path);
    for (std::string directory; std::getline(directories, directory, ':');)
        if (::access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The pixels of a binary PPM (grim -t ppm).
std::optional<Picture> picture_from_ppm(const std::string& bytes) {
    std::istringstream header(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    header >> magic >> width >> height >> maximum;
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;  // one whitespace byte
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (bytes.size() < start + size) return std::nullopt;
    Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
        picture.pixels[i] = byte(start + 3 * i) << 16 | byte(start + 3 * i + 1) << 8 | byte(start + 3 * i + 2);
    }
    return picture;
}

// Polls until `condition` holds; whether it did within `timeout`.
template <typename Condition>
bool poll_until(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The name of the Wayland socket in a runtime directory, or "".
std::string wayland_socket_in(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename();
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos && entry.is_socket()) return name;
    }
    return "";
}

std::string sway_socket_in(const std::string& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename();
        if (name.rfind("sway-ipc.", 0) == 0 && entry.is_socket()) return entry.path();
    }
    return "";
}

std::string sway_config(const std::vector<Binding>& bindings, const std::string& markers,
                        const std::string& display_file) {
    std::ostringstream config;
    auto output = [&](const char* name, Monitor monitor, int x) {
        config << "output " << name << " mode " << monitor.width << "x" << monitor.height << " position " << x
               << " 0 bg #3366cc solid_color\n";
    };
    output("HEADLESS-1", first_output, 0);
    output("HEADLESS-2", second_output, first_output.width);
    config << "xwayland enable\n";
    // Xwayland's display, as sway gives it to the programs it starts.
    config << "exec echo \"$DISPLAY\" > " << display_file << "\n";
    for (const Binding& binding : bindings)
        config << "bindsym " << binding.keys << " exec touch " << markers << "/" << binding.name << "\n";
    return config.str();
}

// The processes whose parent is this one.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_file(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == ::getpid()) found.push_back(std::stoi(name));
    }
    return found;
}

}  // namespace

// --- a client ---

Client::Client(const Account& account, const std::vector<std::string>& command,
               const std::vector<std::string>& environment, const std::string& output_path,
               const std::string& error_path, int input, int output) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setpgid(0, 0);
    if (!window::become(account)) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(input >= 0 ? input : null, STDIN_FILENO);
    if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
    } else {
        const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out >= 0 ? out : null, STDOUT_FILENO);
    }
    if (error_path == output_path && output < 0) {
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
    } else {
        const int err = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err >= 0 ? err : null, STDERR_FILENO);
    }
    auto arguments = pointers_to(command);
    auto variables = pointers_to(environment);
    ::execvpe(arguments[0], arguments.data(), variables.data());
    ::_exit(127);
}

Client::~Client() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!status_) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool Client::running() {
    if (status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> Client::wait_for_end(std::chrono::milliseconds timeout) {
    poll_until([this] { return !running(); }, timeout);
    return status_;
}

bool Client::gone_entirely() const { return ::kill(-pid_, 0) != 0 && errno == ESRCH; }

// --- the session ---

SwaySession::SwaySession(const std::vector<Binding>& bindings) {
    // What sway starts in sessions of its own (swaybg, Xwayland, the
    // commands of bindings) comes back to this process when sway ends, to
    // be ended and reaped with the session.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const auto account = window::server_account(why_not_);
    if (!account) return;
    account_ = *account;
    for (const char* program : {"sway", "swaybg", "Xwayland", "grim", "swaymsg"}) {
        if (!installed(account_, program)) {
            why_not_ = std::string(program) + " is not installed (packages sway swaybg xwayland grim)";
            return;
        }
    }
    directory_ = std::make_unique<OwnedDirectory>(account_, "sway");
    if (!directory_->ready()) {
        why_not_ = "no directory for sway";
        return;
    }
    runtime_dir_ = directory_->subdirectory("runtime");
    markers_ = directory_->subdirectory("markers");
    const std::string display_file = path("xwayland-display");
    const std::string config = directory_->write("config", sway_config(bindings, markers_, display_file));
    sway_ = std::make_unique<Client>(
        account_, std::vector<std::string>{"sway", "-c", config},
        std::vector<std::string>{"PATH=" + account_.shell_path, "HOME=" + directory_->path(),
                                 "XDG_RUNTIME_DIR=" + runtime_dir_, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                 "WLR_HEADLESS_OUTPUTS=2", "WLR_LIBINPUT_NO_DEVICES=1"},
        path("sway.log"), path("sway.log"));
    const bool up = poll_until(
        [&] {
            wayland_display_ = wayland_socket_in(runtime_dir_);
            sway_socket_ = sway_socket_in(runtime_dir_);
            const std::string display = read_file(display_file);
            if (!display.empty() && display.back() == '\n') x_display_ = display.substr(0, display.size() - 1);
            return !sway_->running() || (!wayland_display_.empty() && !sway_socket_.empty() && !x_display_.empty());
        },
        std::chrono::seconds(20));
    if (!up || !sway_->running()) {
        why_not_ = "sway did not start; its log:\n" + read_file(path("sway.log"));
        return;
    }

    // The keyboard stays on the seat while the session runs, as a real one.
    int to_keyboard[2], from_keyboard[2];
    if (::pipe2(to_keyboard, O_CLOEXEC) != 0 || ::pipe2(from_keyboard, O_CLOEXEC) != 0) return;
    keyboard_ = std::make_unique<Client>(
        account_, std::vector<std::string>{program(GLYPHPAD_VIRTUAL_KEYBOARD_BINARY, "glyphpad_virtual_keyboard")},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY=" + wayland_display_}, "",
        path("keyboard.log"), to_keyboard[0], from_keyboard[1]);
    ::close(to_keyboard[0]);
    ::close(from_keyboard[1]);
    keyboard_in_ = to_keyboard[1];
    keyboard_out_ = from_keyboard[0];
    if (!type("")) {
        why_not_ = "the virtual keyboard did not start: " + read_file(path("keyboard.log"));
        return;
    }
    // The outputs are set up once swaybg has painted them.
    if (!poll_until(
            [&] {
                const auto shot = output("HEADLESS-2")();
                return shot && shot->width == second_output.width && shot->all(desktop_blue);
            },
            std::chrono::seconds(20))) {
        why_not_ = "sway's second output never showed its background; sway's log:\n" + read_file(path("sway.log"));
        return;
    }
    ready_ = true;
}

SwaySession::~SwaySession() {
    if (keyboard_in_ >= 0) ::close(keyboard_in_);
    if (keyboard_out_ >= 0) ::close(keyboard_out_);
    keyboard_.reset();
    if (sway_ && sway_->running()) {
        ::kill(-sway_->pid(), SIGTERM);
        sway_->wait_for_end(std::chrono::seconds(5));
    }
    sway_.reset();
    poll_until(
        [] {
            for (const pid_t orphan : children()) ::kill(orphan, SIGKILL);
            int status = 0;
            while (::waitpid(-1, &status, WNOHANG) > 0) {
            }
            return children().empty();
        },
        std::chrono::seconds(5));
}

std::vector<std::string> SwaySession::desktop_environment() const {
    return {"PATH=" + account_.shell_path,      "HOME=" + directory_->path(),     "XDG_RUNTIME_DIR=" + runtime_dir_,
            "WAYLAND_DISPLAY=" + wayland_display_, "DISPLAY=" + x_display_,         "XDG_SESSION_TYPE=wayland"};
}

std::string SwaySession::path(const std::string& name) const { return directory_->path() + "/" + name; }

std::string SwaySession::program(const std::string& from, const std::string& name) const {
    return directory_->copy_program(from, name);
}

std::string SwaySession::write(const std::string& name, const std::string& text) const {
    return directory_->write(name, text);
}

bool SwaySession::type(const std::string& chords) {
    if (keyboard_in_ < 0) return false;
    const std::string line = chords + "\n";
    if (::write(keyboard_in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    std::string reply;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd ready{keyboard_out_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char c;
        if (::read(keyboard_out_, &c, 1) != 1) return false;
        if (c == '\n') return reply == "ok";
        reply += c;
    }
    return false;
}

std::optional<std::string> SwaySession::output_of(const std::vector<std::string>& command,
                                                  const std::string& wayland_display) const {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    Client client(account_, command,
                  {"PATH=" + account_.shell_path, "XDG_RUNTIME_DIR=" + runtime_dir_,
                   "WAYLAND_DISPLAY=" + (wayland_display.empty() ? wayland_display_ : wayland_display),
                   "SWAYSOCK=" + sway_socket_},
                  "", "/dev/null", -1, pipe[1]);
    ::close(pipe[1]);
    std::string output;
    char buffer[65536];
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd ready{pipe[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    const auto status = client.wait_for_end(std::chrono::seconds(10));
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return output;
}

Screenshot SwaySession::output(const std::string& name) const {
    return [this, name]() -> std::optional<Picture> {
        const auto bytes = output_of({"grim", "-t", "ppm", "-o", name, "-"});
        if (!bytes) return std::nullopt;
        return picture_from_ppm(*bytes);
    };
}

Screenshot SwaySession::area(int x, int y, int width, int height) const {
    const std::string geometry = std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                                 std::to_string(height);
    return [this, geometry]() -> std::optional<Picture> {
        const auto bytes = output_of({"grim", "-t", "ppm", "-g", geometry, "-"});
        if (!bytes) return std::nullopt;
        return picture_from_ppm(*bytes);
    };
}

Screenshot SwaySession::nested_output(const std::string& wayland_display, const std::string& name) const {
    return [this, wayland_display, name]() -> std::optional<Picture> {
        std::vector<std::string> command{"grim", "-t", "ppm"};
        if (!name.empty()) command.insert(command.end(), {"-o", name});
        command.push_back("-");
        const auto bytes = output_of(command, wayland_display);
        if (!bytes) return std::nullopt;
        return picture_from_ppm(*bytes);
    };
}

bool SwaySession::swaymsg(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"swaymsg"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return output_of(command).has_value();
}

bool SwaySession::fired(const std::string& name) const { return ::access((markers_ + "/" + name).c_str(), F_OK) == 0; }

void SwaySession::clear_markers() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(markers_, error))
        std::filesystem::remove(entry.path(), error);
}

bool SwaySession::settle() const {
    const std::string settled = "settled";
    if (!swaymsg({"exec", "touch " + markers_ + "/" + settled})) return false;
    if (!poll_until([&] { return fired(settled); }, std::chrono::seconds(10))) return false;
    // Commands sway started before run side by side with this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code error;
    std::filesystem::remove(markers_ + "/" + settled, error);
    return true;
}

void SwaySession::kill_compositor() {
    if (sway_) ::kill(sway_->pid(), SIGKILL);
}

}  // namespace glyphpad::testing::wayland
