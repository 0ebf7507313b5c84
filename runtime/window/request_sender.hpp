// How the other threads ask the SDL thread for something: a frame, a look
// at the news on GNOME's bus or the hand-back at the end, each an SDL user
// event. A push can be
// refused (SDL's queue full, or the queue already shut down), so every push
// is checked and tried again for a while; what is still refused then is left
// to the caller. The push function is the host's (SDL_PushEvent), so that
// the tests can refuse pushes.
#pragma once

#include <SDL2/SDL_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace glyphpad::window {

enum class Request : std::int32_t { frame, end, news };

class RequestSender {
public:
    // SDL_PushEvent's contract: 1 when the event was queued, 0 when a filter
    // dropped it, negative on an error.
    using Push = std::function<int(SDL_Event*)>;

    // How long a frame request is tried before it is given up: the next
    // screen change asks again.
    static constexpr std::chrono::milliseconds frame_patience{100};
    // The wait between two tries.
    static constexpr std::chrono::milliseconds retry_every{5};

    explicit RequestSender(Push push) : push_(std::move(push)) {}

    // The user event type SDL registered for the requests.
    void set_event_type(std::uint32_t type) { event_type_ = type; }
    std::uint32_t event_type() const { return event_type_; }

    // Asks for a frame unless one is asked for already: the requests made
    // while one is pending join it. A request that is not taken within
    // frame_patience is given up, so that the next asks again.
    void request_frame();
    // On the SDL thread, as it takes a frame request: the next change asks
    // for another frame.
    void frame_taken() { frame_requested_.store(false); }

    // Pushes the request, trying again until `patience` has passed; whether
    // it was taken.
    bool send(Request request, int value, std::chrono::milliseconds patience);

private:
    Push push_;
    std::uint32_t event_type_ = 0;
    std::atomic<bool> frame_requested_{false};
};

}  // namespace glyphpad::window
