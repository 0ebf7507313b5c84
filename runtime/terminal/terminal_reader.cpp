#include "runtime/terminal/terminal_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/core/host.hpp"
#include "runtime/process/thread_signal_stack.hpp"

namespace glyphpad {

namespace {

std::int64_t now_ns() { return steady_clock_ns(); }

class Reader {
public:
    Reader(int terminal_fd, TerminalEvents& events, const std::vector<NamedSequence>* named,
           std::optional<std::int64_t> answer_owed_since)
        : terminal_fd_(terminal_fd), events_(events), decoder_(named) {
        keys_.reserve(512);
        if (answer_owed_since) {
            answer_owed_ = true;
            answer_deadline_ = *answer_owed_since + TerminalReader::answer_wait_ns;
        }
    }

    void run();

private:
    // Milliseconds until the next thing to do without input: the held
    // bytes' expiry, the end of the wait for an answer; -1 for none.
    int timeout_ms() const;
    // Decodes bytes read from the terminal; false when it is gone.
    bool read_terminal(bool deliver_keys);
    void look_for_answer();
    // No answer will come any more: the terminal is gone.
    void give_up_answer();

    int terminal_fd_;
    TerminalEvents& events_;
    KeyDecoder decoder_;
    std::vector<DecodedKey> keys_;
    bool answer_owed_ = false;
    std::int64_t answer_deadline_ = 0;
};

int Reader::timeout_ms() const {
    const std::int64_t now = now_ns();
    auto ms_until = [now](std::int64_t deadline) {
        const std::int64_t left_ns = std::max<std::int64_t>(0, deadline - now);
        return static_cast<int>((left_ns + 999'999) / 1'000'000);
    };
    int timeout = -1;
    if (const auto held_until = decoder_.deadline()) timeout = ms_until(*held_until);
    if (answer_owed_) {
        const int left = ms_until(answer_deadline_);
        timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    return timeout;
}

void Reader::look_for_answer() {
    if (!answer_owed_) return;
    if (decoder_.replies().device_attributes) {
        answer_owed_ = false;
        events_.on_answer(true, decoder_.replies().keyboard_flags);
    } else if (now_ns() >= answer_deadline_) {
        answer_owed_ = false;
        events_.on_answer(false, false);
    }
}

void Reader::give_up_answer() {
    if (!answer_owed_) return;
    answer_owed_ = false;
    events_.on_answer(false, false);
}

bool Reader::read_terminal(bool deliver_keys) {
    char bytes[256];
    for (;;) {
        const ssize_t n = ::read(terminal_fd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        keys_.clear();
        decoder_.feed_at({bytes, static_cast<std::size_t>(n)}, now_ns(), keys_);
        if (deliver_keys)
            for (const DecodedKey& key : keys_) events_.on_key(key.key, key.stroke);
        return true;
    }
}

void Reader::run() {
    for (;;) {
        pollfd fd{terminal_fd_, POLLIN, 0};
        // Sleeps until input comes; only an unfinished sequence or an
        // answer still owed sets a timeout.
        const int ready = ::poll(&fd, 1, timeout_ms());
        if (ready < 0) {
            if (errno == EINTR) continue;
            give_up_answer();
            events_.on_terminal_lost();
            return;
        }
        if (ready == 0) {
            keys_.clear();
            decoder_.wait_until(now_ns(), keys_);
            for (const DecodedKey& key : keys_) events_.on_key(key.key, key.stroke);
            look_for_answer();
            continue;
        }
        if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!read_terminal(true)) {
                give_up_answer();
                events_.on_terminal_lost();
                return;
            }
            look_for_answer();
        }
    }
}

}  // namespace

void TerminalReader::start(int terminal_fd, TerminalEvents& events, const std::vector<NamedSequence>* named,
                           std::optional<std::int64_t> answer_owed_since) {
    if (terminal_fd < 0) return;
    thread_ = start_thread("glyphpad-keys", [=, &events] {
        Reader reader(terminal_fd, events, named, answer_owed_since);
        reader.run();
    });
    thread_.detach();
}

}  // namespace glyphpad
