// The idle watch of a connection: when it pings, when it drops, and that an answered ping keeps
// the connection however late the timers fire.
#include <gtest/gtest.h>

#include "server/IdleWatch.h"

namespace fs::server {
namespace {

using namespace std::chrono_literals;
using Clock = IdleWatch::Clock;
using Action = IdleWatch::Action;

TEST(IdleWatch, AnsweredPingsKeepTheConnectionHoweverTheTimersFall) {
    // Lateness of the timer that sends the ping, of the check after it, and the pong's delay.
    struct Case {
        Clock::duration pingLate, checkLate, pongAfter;
    };
    const Case cases[] = {
        {0ms, 0ms, 1ms},     {0ms, 400ms, 1ms},   {300ms, 0ms, 1ms},
        {0ms, 900ms, 200ms}, {50ms, 60ms, 900ms}, {0ms, 3000ms, 1ms},
    };
    for (const Case& c : cases) {
        IdleWatch watch(2s);
        Clock::time_point now{};
        Clock::time_point heard = now;
        IdleWatch::Step step = watch.Check(now, heard);
        int pings = 0;
        for (int check = 0; check < 20 && pings < 5; ++check) {
            ASSERT_NE(step.action, Action::Drop) << "check " << check;
            if (step.action == Action::Ping) {
                ++pings;
                heard = now + c.pongAfter;  // the pong, before the next check
                now = step.next + c.checkLate;
            } else {
                now = step.next + c.pingLate;
            }
            step = watch.Check(now, heard);
        }
        EXPECT_EQ(pings, 5);
    }
}

TEST(IdleWatch, SilenceIsPingedAtHalfAndDroppedAtTheWhole) {
    IdleWatch watch(2s);
    const Clock::time_point start{};
    IdleWatch::Step step = watch.Check(start, start);
    EXPECT_EQ(step.next, start + 1s);
    // Heard meanwhile: the check moves on from what was heard.
    step = watch.Check(start + 1s, start + 500ms);
    EXPECT_EQ(step.action, Action::Wait);
    EXPECT_EQ(step.next, start + 1500ms);
    step = watch.Check(start + 1600ms, start + 500ms);
    EXPECT_EQ(step.action, Action::Ping);
    // A check that comes early after the ping waits for the rest of the half.
    EXPECT_EQ(watch.Check(start + 2000ms, start + 500ms).action, Action::Wait);
    EXPECT_EQ(watch.Check(step.next, start + 500ms).action, Action::Drop);
}

}  // namespace
}  // namespace fs::server
