#include "tests/core/fake_host.hpp"

#include <algorithm>

#include "display/program_state.hpp"
#include "display/routines.hpp"
#include "glyphs/glyph_table.hpp"
#include "runtime/core/break_check.hpp"
#include "runtime/core/key_delivery.hpp"
#include "runtime/core/poll_key.hpp"
#include "runtime/core/key_queue.hpp"
#include "runtime/core/tone_service.hpp"

namespace glyphpad::testing {

void FakeHost::apply(const Event& event) {
    for (PcKey key : event.keys) {
        if (event.stroke)
            deliver_key_stroke(*event.stroke, key, clock_ns, keys::OtherKeys::unknown);  // the strokes alone
        else
            key_queue().push(key);
    }
    if (event.break_press) key_queue().request_break();
}

bool FakeHost::deliver_next(std::int64_t limit_ns) {
    // A stop key held to its deadline before the next stroke comes.
    if (const auto due = stop_hold_deadline(); due && *due <= limit_ns) {
        const bool before_next = next_ >= script.size() || script[next_].at_show >= 0 || *due < script[next_].at_ns;
        if (before_next) {
            clock_ns = std::max(clock_ns, *due);
            deliver_due_hold(clock_ns, keys::OtherKeys::unknown);
            return true;
        }
    }
    if (next_ >= script.size()) return false;
    const Event& event = script[next_];
    if (event.at_show >= 0) {
        // Only due once the display has been updated often enough.
        if (shows < event.at_show) return false;
    } else {
        if (event.at_ns > limit_ns) return false;
        clock_ns = std::max(clock_ns, event.at_ns);
    }
    ++next_;
    apply(event);
    return true;
}

void FakeHost::show(const ScreenModel& screen) {
    ++shows;
    shown.push_back({clock_ns, screen.cursor_row, screen.cursor_column});
    if (!prompt_seen_) {
        for (int row = 1; row <= screen_rows && !prompt_seen_; ++row) {
            std::string text(screen.cells[row - 1].begin(), screen.cells[row - 1].end());
            prompt_seen_ = text.find("Hit a") != std::string::npos;
        }
        if (prompt_seen_) happenings.push_back("prompt");
    }
    while (next_ < script.size() && script[next_].at_show >= 0 && shows >= script[next_].at_show) deliver_next(clock_ns);
}

void FakeHost::block(KeyQueue::Until until, std::optional<std::int64_t> deadline_ns) {
    switch (until) {
        case KeyQueue::Until::key_or_break:
            while (key_queue().empty() && !break_request.load()) {
                if (!deliver_next(INT64_MAX)) throw ScriptEnded{};
            }
            return;
        case KeyQueue::Until::key:
            // Only the prompt waits for a key whatever comes.
            prompt_waited = true;
            while (key_queue().empty()) {
                if (!deliver_next(INT64_MAX)) {
                    key_queue().push(PcKey::character(' '));  // somebody presses a key
                    return;
                }
            }
            return;
        case KeyQueue::Until::break_only:
        case KeyQueue::Until::deadline: {
            const std::int64_t deadline = deadline_ns.value_or(INT64_MAX);
            if (!deliver_next(deadline)) clock_ns = std::max(clock_ns, deadline);
            return;
        }
    }
}

InputByte FakeHost::read_input_byte() {
    if (break_request.load()) return {InputByte::Status::interrupted, 0};
    if (input_position_ >= input.size()) return {InputByte::Status::end, 0};
    return {InputByte::Status::byte, static_cast<std::uint8_t>(input[input_position_++])};
}

void FakeHost::speaker_play(std::uint16_t divisor, std::uint32_t steps) {
    speaker.push_back({clock_ns, divisor, steps});
    happenings.push_back(steps > 0 ? "play" : "silence");
}

void FakeHost::speaker_silence() {
    speaker.push_back({clock_ns, 0, 0});
    happenings.push_back("silence");
}

void FakeHost::end_process(const ScreenModel& screen) {
    ended = true;
    end_cursor_row = screen.cursor_row;
    end_cursor_column = screen.cursor_column;
    throw ProgramEnded{};
}

void run_program(FakeHost& fake) { run_steps(fake, [] { start_up(); }); }

void run_steps(FakeHost& fake, const std::function<void()>& steps) {
    reset_text_screen();
    reset_program_state();
    reset_tones();
    use_record_store(nullptr, 0);
    key_queue().clear();
    break_request.store(false);
    reset_key_delivery();
    report_extended_code_for_tests(fake.code_reported_for_tests);
    set_host(&fake);
    try {
        steps();
    } catch (const ProgramEnded&) {
    } catch (const ScriptEnded&) {
    }
}

std::string screen_row(int row) {
    std::string text;
    for (int column = 1; column <= screen_columns; ++column) {
        std::uint8_t code = TextScreen.at(row, column);
        text += code == full_block ? '#' : static_cast<char>(code);
    }
    return text;
}

}  // namespace glyphpad::testing
