#include "runtime/terminal/terminal_host.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "runtime/core/key_delivery.hpp"
#include "runtime/core/text_screen.hpp"
#include "runtime/process/signal_guard.hpp"

namespace glyphpad {

TerminalHost::TerminalHost()
    : TtyHost(TerminalRenderer::min_rows), description_(describe_terminal(std::getenv("TERM"))) {
    install_signal_guard();
    const bool opened = session_.open();
    keep_standard_error_off_screen();
    const std::int64_t asked_at = now();
    take_the_end();
    const bool has_terminal = opened && session_.take_over(description_, record());
    if (has_terminal) set_screen_fd(session_.fd());
    answer_owed_ = has_terminal && session_.asked();
    reader_.start(has_terminal ? session_.fd() : -1, *this, &description_.keys,
                  answer_owed_ ? std::optional<std::int64_t>(asked_at) : std::nullopt);
    start_signal_reader(*this);
    sound_ = start_default_sound_output();
}

// --- the reader threads' side ---

void TerminalHost::on_key(PcKey key, keys::Stroke stroke) {
    // Most terminals report keys with no press or release of their own: a
    // run of Ctrl+\ reports is the key held. No terminal says which keys are
    // down. With standard input redirected, the terminal only delivers the
    // break.
    if (deliver_key_stroke(stroke, key, now(), keys::OtherKeys::unknown, !input_redirected()) ==
        Delivered::break_request)
        wake_program();
}

void TerminalHost::on_answer(bool answered, bool kitty) {
    if (answered) {
        std::lock_guard lock(output_mutex());
        session_.request_key_reports(kitty, record());
    }
    {
        std::lock_guard lock(answer_mutex_);
        answer_owed_ = false;
    }
    answer_settled_.notify_all();
}

void TerminalHost::settle_before_hand_back() {
    std::unique_lock lock(answer_mutex_);
    // The reader settles it within its wait; the bound only guards a reader
    // that is gone.
    answer_settled_.wait_for(lock, std::chrono::nanoseconds(2 * TerminalReader::answer_wait_ns),
                             [this] { return !answer_owed_; });
}

void TerminalHost::on_terminal_lost() { news_lost(); }

void TerminalHost::reapply_modes() { session_.reapply_raw_mode(); }

// --- the program's side ---

void TerminalHost::speaker_play(std::uint16_t divisor, std::uint32_t steps) { sound_->play(divisor, steps); }

void TerminalHost::speaker_silence() { sound_->silence(); }

void TerminalHost::end_process(const ScreenModel& screen) {
    sound_->silence();
    end_showing(screen, EndReason::stop());
}

}  // namespace glyphpad
