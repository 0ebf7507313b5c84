#include "runtime/tty/tty_host.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "runtime/core/key_queue.hpp"
#include "runtime/core/text_screen.hpp"
#include "runtime/process/write_all.hpp"

namespace glyphpad {

namespace {

// The output lock, unless its holder keeps it longer than the bound: a
// writer stuck on a tty that takes no output is not waited for.
std::unique_lock<std::mutex> lock_within(std::mutex& mutex, int bound_ms) {
    std::unique_lock lock(mutex, std::try_to_lock);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_lock();
    }
    return lock;
}

}  // namespace

TtyHost::TtyHost(int fallback_rows) : fallback_rows_(fallback_rows) {
    input_redirected_ = !isatty(STDIN_FILENO);
    output_redirected_ = !isatty(STDOUT_FILENO);
    frame_.reserve(8192);
}

void TtyHost::take_the_end() { set_ending_host(this); }

void TtyHost::set_screen_fd(int fd) {
    fd_ = fd;
    if (fd_ < 0) return;
    std::lock_guard lock(output_mutex_);
    read_size();
}

void TtyHost::read_size() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        renderer_.set_size(size.ws_row, size.ws_col);
    else
        renderer_.set_size(fallback_rows_, TerminalRenderer::min_columns);
}

void TtyHost::keep_standard_error_off_screen() {
    if (!isatty(STDERR_FILENO)) return;
    const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        if (kept >= 0) ::close(kept);
        return;
    }
    if (kept >= 0) set_standard_error_for_hand_back(kept);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

// --- news, from the reader threads ---

void TtyHost::on_resize() {
    resized_.store(true);
    wake_program();
}

void TtyHost::on_continue() {
    continued_.store(true);
    wake_program();
}

void TtyHost::news_lost() {
    lost_.store(true);
    wake_program();
}

void TtyHost::wake_program() {
    key_queue().wake();
    input_.wake();
}

// --- the program's side ---

void TtyHost::handle_news() {
    if (lost_.load()) {
        static const ScreenModel nothing_shown{};
        end_showing(last_screen_ ? *last_screen_ : nothing_shown, EndReason::lost());
    }
    const bool resized = resized_.exchange(false);
    const bool continued = continued_.exchange(false);
    if (fd_ < 0 || (!resized && !continued)) return;
    {
        std::lock_guard lock(output_mutex_);
        if (continued) record_.redo([this] { reapply_modes(); });
        if (resized)
            read_size();
        else
            renderer_.forget();
    }
    if (last_screen_) show(*last_screen_);
}

void TtyHost::show(const ScreenModel& screen) {
    last_screen_ = &screen;
    if (fd_ < 0) return;
    {
        std::lock_guard lock(output_mutex_);
        // The hand-back holds the lock from its beginning to the exit; when
        // it could not wait for a stuck frame, the lock comes here once more.
        if (record_.begun()) return;
        frame_.clear();
        renderer_.render(screen, frame_);
        if (!frame_.empty() && !write_all(fd_, frame_)) lost_.store(true);
    }
    if (lost_.load()) handle_news();
}

void TtyHost::write_output(std::string_view bytes) {
    // A closed or full output is no reason to leave the tty raw.
    write_all(STDOUT_FILENO, bytes);
}

InputByte TtyHost::read_input_byte() {
    return input_.next([this] { handle_news(); });
}

void TtyHost::end_showing(const ScreenModel& screen, EndReason reason) {
    final_screen_.store(&screen);
    end(reason);
}

bool TtyHost::hand_back(const EndReason& reason) {
    // What is left of a hand-back, or the crash path's: no lock, no renderer.
    if (reason.signal_safe_only) return record_.undo(false);
    settle_before_hand_back();
    record_.begin();
    // Not in the middle of a frame: its rest would follow the hand-back's
    // bytes. Taken, the lock is kept until the process has ended.
    std::unique_lock lock = lock_within(output_mutex_, output_lock_bound_ms);
    const bool owned = lock.owns_lock();
    lock.release();
    const ScreenModel* screen = final_screen_.load();
    if (fd_ < 0 || !owned || screen == nullptr) return record_.undo(true);
    frame_.clear();
    renderer_.finish(*screen, frame_);
    return record_.undo(true, fd_, frame_);
}

}  // namespace glyphpad
