// The requests to the SDL thread when SDL refuses a push: each is tried
// again, a frame request given up lets the next screen change ask again, and
// a request refused for good is given up after its patience, without
// spinning.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "runtime/window/request_sender.hpp"

namespace glyphpad::window {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t event_type = 0x8123;

// SDL_PushEvent's stand-in: refuses the first `refusals` pushes with
// `refusal` (0: filtered, negative: an error such as a full queue), then
// takes every push; keeps what it took.
struct FakeQueue {
    FakeQueue(int refusals = 0, int refusal = -1) : refusals(refusals), refusal(refusal) {}
    int refusals;
    int refusal;
    int calls = 0;
    std::vector<SDL_Event> taken;

    RequestSender::Push push() {
        return [this](SDL_Event* event) {
            ++calls;
            if (refusals > 0) {
                --refusals;
                return refusal;
            }
            taken.push_back(*event);
            return 1;
        };
    }
};

struct RefusalCase {
    const char* name;
    int refusals;
    int refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedPush : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedPush, IsTriedAgainUntilTaken) {
    FakeQueue queue(GetParam().refusals, GetParam().refusal);
    RequestSender sender(queue.push());
    sender.set_event_type(event_type);
    ASSERT_TRUE(sender.send(Request::end, 15, 1s));
    EXPECT_EQ(queue.calls, GetParam().refusals + 1);
    ASSERT_EQ(queue.taken.size(), 1u);
    EXPECT_EQ(queue.taken[0].type, event_type);
    EXPECT_EQ(queue.taken[0].user.code, static_cast<std::int32_t>(Request::end));
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(queue.taken[0].user.data1), 15);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPush,
                         ::testing::Values(RefusalCase{"taken_at_once", 0, -1}, RefusalCase{"queue_full_twice", 2, -1},
                                           RefusalCase{"filtered_once", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestSender, ARequestRefusedForGoodIsGivenUpAfterItsPatienceWithoutSpinning) {
    FakeQueue queue(1'000'000);
    RequestSender sender(queue.push());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sender.send(Request::end, 0, 60ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    EXPECT_GE(queue.calls, 2);
    // One try per retry_every at most, and one more at the start.
    EXPECT_LE(queue.calls, 60 / RequestSender::retry_every.count() + 2);
}

TEST(RequestSender, FrameRequestsJoinThePendingOneAndALostOneLetsTheNextChangeAskAgain) {
    FakeQueue queue;
    RequestSender sender(queue.push());
    sender.request_frame();
    sender.request_frame();  // joins the pending one
    EXPECT_EQ(queue.taken.size(), 1u);
    sender.frame_taken();
    sender.request_frame();
    EXPECT_EQ(queue.taken.size(), 2u);
    sender.frame_taken();

    // Refused for longer than a frame's patience: given up ...
    queue.refusals = 1'000'000;
    sender.request_frame();
    EXPECT_EQ(queue.taken.size(), 2u);
    // ... so the next screen change asks again, and is taken.
    queue.refusals = 0;
    sender.request_frame();
    ASSERT_EQ(queue.taken.size(), 3u);
    EXPECT_EQ(queue.taken[2].user.code, static_cast<std::int32_t>(Request::frame));
}

}  // namespace
}  // namespace glyphpad::window
