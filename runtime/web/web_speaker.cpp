#include "runtime/web/web_speaker.hpp"

#include <span>

#include "runtime/web/page_calls.hpp"

namespace glyphpad::web {

WebSpeaker::WebSpeaker(std::uint32_t sample_rate) {
    if (sample_rate == 0) return;
    stream_.emplace(sample_rate, decide_margin_ns);
    chunk_.resize(sample_rate / 4);  // a quarter of a second at a time
}

void WebSpeaker::play(std::uint16_t divisor, std::uint32_t steps, std::int64_t now) {
    if (!stream_) return;
    stream_->add(starts_.place(divisor, steps, now));
    pump(now);
}

void WebSpeaker::silence() {
    starts_.silence();
    if (!stream_) return;
    stream_->cut();
    page_cut_samples();
}

void WebSpeaker::pump(std::int64_t now) {
    if (!stream_ || !stream_->ready(now)) return;
    // The page played everything it had: what comes now starts afresh.
    if (page_samples_ran_dry()) stream_->device_stopped();
    for (;;) {
        const std::size_t got = stream_->render(std::span(chunk_), now);
        if (got == 0) break;
        page_play_samples(chunk_.data(), static_cast<int>(got));
        if (got < chunk_.size()) break;
    }
}

std::optional<std::int64_t> WebSpeaker::pump_due() const {
    if (!stream_) return std::nullopt;
    return stream_->next_due();
}

}  // namespace glyphpad::web
