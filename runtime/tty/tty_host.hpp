// The half of a host on a tty that the terminal and the console share: the
// tty the screen is drawn on through the renderer, one writer at a time;
// standard error kept off the screen; the news of a resize, a continue and a
// lost tty; redirected standard input; the hand-back record and the
// process's end through it. Each host adds its own: its keyboard, its modes,
// its sound.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "runtime/core/host.hpp"
#include "runtime/process/hand_back.hpp"
#include "runtime/process/process_end.hpp"
#include "runtime/process/redirected_input.hpp"
#include "runtime/process/signal_guard.hpp"
#include "runtime/tty/terminal_renderer.hpp"

namespace glyphpad {

class TtyHost : public Host, public SignalTarget, public EndingHost {
public:
    // How long the hand-back waits for the frame being written to be
    // finished before it writes its bytes regardless.
    static constexpr int output_lock_bound_ms = 100;

    TtyHost(const TtyHost&) = delete;
    TtyHost& operator=(const TtyHost&) = delete;

    void show(const ScreenModel& screen) override;
    void write_output(std::string_view bytes) override;
    bool input_redirected() const override { return input_redirected_; }
    bool output_redirected() const override { return output_redirected_; }
    InputByte read_input_byte() override;
    // A resize or a continue redraws; a lost tty ends the run.
    void handle_news() override;

    // The signal reader's side.
    void on_resize() override;
    void on_continue() override;

    // The hand-back, on the thread that began the end: after the frame
    // being written (waited for at most output_lock_bound_ms) it takes the
    // output lock and never gives it back, so that no frame follows it;
    // then, on the program's own end, the renderer's last bytes (the cursor
    // at the screen's cursor), then the record's undos, last change first.
    bool hand_back(const EndReason& reason) override;

protected:
    // `fallback_rows`: the rows the renderer takes when the tty tells none.
    explicit TtyHost(int fallback_rows);

    // The tty the screen is drawn on; -1 (the start) for none, when nothing
    // is shown.
    void set_screen_fd(int fd);
    int screen_fd() const { return fd_; }
    // Messages of libraries (a sound server's, say) would scribble over the
    // picture: while the toy runs, the tty shows nothing else. The real
    // standard error is kept for what the hand-back has to say.
    void keep_standard_error_off_screen();
    // The tty is gone (its input ended or failed); from any thread.
    void news_lost();
    // Ends a wait of the program's, so that it sees the news or a break.
    void wake_program();

    HandBack& record() { return record_; }
    // Before the host's first change: every end of the process hands back
    // this host's record from now on.
    void take_the_end();
    std::mutex& output_mutex() { return output_mutex_; }
    // Under the output lock: the tty's size, into the renderer.
    void read_size();

    // The program's end, on its thread, with `screen` as it is then.
    [[noreturn]] void end_showing(const ScreenModel& screen, EndReason reason);

    // Under the output lock and the record's guard, after a continue,
    // unless the hand-back has begun: the host's modes again.
    virtual void reapply_modes() {}
    // What the hand-back waits for first (an answer still owed to a query).
    virtual void settle_before_hand_back() {}

private:
    int fd_ = -1;
    int fallback_rows_;
    bool input_redirected_ = false;
    bool output_redirected_ = false;

    HandBack record_;
    std::mutex output_mutex_;  // one writer on the tty at a time
    TerminalRenderer renderer_;
    std::string frame_;
    const ScreenModel* last_screen_ = nullptr;
    // The screen the program's end shows, set on its thread as it ends.
    std::atomic<const ScreenModel*> final_screen_{nullptr};

    std::atomic<bool> resized_{false};
    std::atomic<bool> continued_{false};
    std::atomic<bool> lost_{false};

    RedirectedInput input_;
};

}  // namespace glyphpad
