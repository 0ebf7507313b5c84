#include "runtime/core/key_queue.hpp"

#include "runtime/core/break_check.hpp"

namespace glyphpad {

void KeyQueue::push(PcKey key) {
    {
        std::lock_guard lock(mutex_);
        if (count_ == capacity) {
            head_ = (head_ + 1) % capacity;
            --count_;
        }
        keys_[(head_ + count_) % capacity] = key;
        ++count_;
    }
    changed_.notify_all();
}

std::optional<PcKey> KeyQueue::pop() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    PcKey key = keys_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return key;
}

void KeyQueue::clear() {
    std::lock_guard lock(mutex_);
    head_ = count_ = 0;
}

bool KeyQueue::empty() const {
    std::lock_guard lock(mutex_);
    return count_ == 0;
}

void KeyQueue::request_break() {
    {
        // Set under the lock so that a sleeper cannot miss it between its
        // test and its wait.
        std::lock_guard lock(mutex_);
        break_request.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
}

void KeyQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool KeyQueue::ready(Until until) const {
    bool key = count_ > 0;
    bool brk = break_request.load(std::memory_order_relaxed);
    switch (until) {
        case Until::key_or_break: return key || brk;
        case Until::key: return key;
        case Until::break_only: return brk;
        case Until::deadline: return false;
    }
    return true;
}

void KeyQueue::wait(Until until, std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    auto done = [&] { return ready(until) || woken_; };
    if (deadline)
        changed_.wait_until(lock, *deadline, done);
    else
        changed_.wait(lock, done);
    woken_ = false;
}

KeyQueue& key_queue() {
    static KeyQueue queue;
    return queue;
}

}  // namespace glyphpad
