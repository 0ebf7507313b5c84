// The terminal host: a terminal, the thread that reads it, and the sound
// device, on the text screen it shares with the console host.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "runtime/sound/sound_output.hpp"
#include "runtime/terminal/terminal_description.hpp"
#include "runtime/terminal/terminal_reader.hpp"
#include "runtime/terminal/terminal_session.hpp"
#include "runtime/tty/tty_host.hpp"

namespace glyphpad {

class TerminalHost final : public TtyHost, private TerminalEvents {
public:
    // Takes the terminal over and starts the reader, signal and sound threads.
    TerminalHost();

    void speaker_play(std::uint16_t divisor, std::uint32_t steps) override;
    void speaker_silence() override;
    [[noreturn]] void end_process(const ScreenModel& screen) override;

private:
    void on_key(PcKey key, keys::Stroke stroke) override;
    void on_answer(bool answered, bool kitty) override;
    void on_terminal_lost() override;
    void reapply_modes() override;

    // The hand-back first waits for an answer still owed to the start-up
    // queries (the reader gives up on it in time), so that none lands in the
    // shell as typed text.
    void settle_before_hand_back() override;

    TerminalDescription description_;
    TerminalSession session_;

    std::mutex answer_mutex_;
    std::condition_variable answer_settled_;
    bool answer_owed_ = false;

    TerminalReader reader_;
    std::unique_ptr<SoundOutput> sound_;
};

}  // namespace glyphpad
