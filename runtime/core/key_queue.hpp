// The keyboard queue between the keyboard side and poll_key, and the one
// place where the program's thread sleeps: until a key, a break request, a
// deadline, or a wake-up from the host (input ended, terminal resized).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "runtime/keyboard/pc_key.hpp"

namespace glyphpad {

class KeyQueue {
public:
    static constexpr std::size_t capacity = 64;
    using Clock = std::chrono::steady_clock;

    // Adds a key; when the queue is full the oldest key goes.
    void push(PcKey key);
    std::optional<PcKey> pop();
    void clear();
    bool empty() const;

    // Raises the break request and wakes the program's thread.
    void request_break();
    // Wakes the program's thread without a key (the host has news for it);
    // a wake-up that comes while nobody sleeps ends the next sleep at once.
    void wake();

    enum class Until { key_or_break, key, break_only, deadline };
    // Sleeps until the condition holds, a wake-up arrives or the deadline
    // passes. Returns at once when the condition already holds.
    void wait(Until until, std::optional<Clock::time_point> deadline = std::nullopt);

private:
    bool ready(Until until) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    PcKey keys_[capacity];
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool woken_ = false;
};

KeyQueue& key_queue();

}  // namespace glyphpad
