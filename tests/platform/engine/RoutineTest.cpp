/*
 * Checks when a Scene resumes coroutines that wait for game time, real time or the next frame, and
 * when it drops them. Sequencer's routines stamp the clock or frame number after their waits, and
 * the tests read those stamps. Time moves only through the driver or direct Frame calls, so
 * nothing waits on the wall clock. The later tests end routines by destroying the object,
 * deactivating it or stopping them by id.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"

namespace fs {
namespace {

// Records the clock each time its sequence passes a step.
class Sequencer : public Behaviour {
  public:
    std::vector<double> stamps;
    bool finished = false;

    // Started at time 0 with exact steps, this stamps 0, 0.25 and 3.75, since each wait counts
    // from the moment the previous one ended.
    Routine GameWaits() {
        stamps.push_back(scene().time().time);
        co_await WaitForSeconds(0.25);
        stamps.push_back(scene().time().time);
        co_await WaitForSeconds(3.5);
        stamps.push_back(scene().time().time);
        finished = true;
    }
    Routine RealWait(double s) {
        co_await WaitForSecondsRealtime(s);
        stamps.push_back(scene().time().realtime);
    }
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
            stamps.push_back(static_cast<double>(scene().time().frameCount));
        }
    }
    Routine Forever() {
        for (;;) {
            co_await WaitForSeconds(1);
            stamps.push_back(scene().time().time);
        }
    }
};

class Routines : public ::testing::Test {
  protected:
    // Must stay declared before driver and seq: both are initialised from it, and members are
    // built in order of declaration.
    Scene scene;
    HeadlessDriver driver{scene};
    Sequencer* seq = scene.CreateObject("seq")->AddComponent<Sequencer>();
};

TEST_F(Routines, RunAtOnceToFirstWaitThenResumeOnTime) {
    seq->StartCoroutine(seq->GameWaits());
    EXPECT_EQ(seq->stamps, (std::vector<double>{0}));
    // Two steps of 0.1 reach 0.2, short of the 0.25 wait; the extra 0.05 below completes it.
    driver.Step(0.1, 2);
    EXPECT_EQ(seq->stamps.size(), 1u);
    driver.Step(0.05);
    ASSERT_EQ(seq->stamps.size(), 2u);
    EXPECT_NEAR(seq->stamps[1], 0.25, 1e-9);
}

TEST_F(Routines, JumpingPassesLongWaitsInFewFrames) {
    seq->StartCoroutine(seq->GameWaits());
    // The driver jumps from wake to wake, so 3.75 seconds pass in at most three frames, well
    // inside the limit of 60.
    EXPECT_TRUE(driver.RunUntil([&] { return seq->finished; }, 60));
    EXPECT_NEAR(seq->stamps[2], 3.75, 1e-9);
    EXPECT_LE(scene.time().frameCount, 3u);
    EXPECT_FALSE(driver.JumpToNextWake());  // nothing left waiting
}

TEST_F(Routines, RealTimeIgnoresTimeScale) {
    scene.SetTimeScale(0.25f);
    seq->StartCoroutine(seq->RealWait(2));
    // The wait ends after 2 real seconds, by which time the game clock has moved 2 * 0.25 = 0.5.
    driver.RunUntil([&] { return !seq->stamps.empty(); }, 10);
    EXPECT_NEAR(seq->stamps[0], 2, 1e-9);
    EXPECT_NEAR(scene.time().time, 0.5, 1e-9);
}

TEST_F(Routines, NextFrameResumesOncePerFrame) {
    seq->StartCoroutine(seq->Frames(3));
    // Two frames more than the routine needs: its loop ends after the third stamp and the rest add
    // nothing.
    driver.Step(0, 5);
    EXPECT_EQ(seq->stamps, (std::vector<double>{1, 2, 3}));
}

TEST_F(Routines, ZeroWaitStillYieldsAFrame) {
    struct Z : Behaviour {
        int steps = 0;
        Routine Run() {
            ++steps;
            co_await WaitForSeconds(0);
            ++steps;
        }
    };
    Z* z = scene.CreateObject("z")->AddComponent<Z>();
    z->StartCoroutine(z->Run());
    EXPECT_EQ(z->steps, 1);
    // A wait of zero does not continue inside StartCoroutine, which left steps at 1; it takes a
    // frame, even one of no length.
    driver.Step(0);
    EXPECT_EQ(z->steps, 2);
}

TEST_F(Routines, NeverResumedAfterObjectDestroyed) {
    struct Ticker : Behaviour {
        // Points to a counter in the test, so the count can still be read after the Ticker is
        // destroyed.
        int* ticks;
        Routine Run() {
            for (;;) {
                co_await WaitForSeconds(1);
                ++*ticks;
            }
        }
    };
    int ticks = 0;
    auto* t =
        scene.CreateObject("t")->AddComponentWith<Ticker>([&](Ticker& k) { k.ticks = &ticks; });
    t->StartCoroutine(t->Run());
    driver.Step(1);
    EXPECT_EQ(ticks, 1);
    scene.Destroy(&t->object());
    // The first wake was at 1 and the next is due at 2; this frame takes the clock only to 1.5.
    scene.Frame(0.5);  // destroyed at the end of this frame, before its next wake
    EXPECT_EQ(scene.RunningRoutineCount(), 0);
    for (int i = 0; i < 5; ++i)
        driver.Step(1);
    EXPECT_EQ(ticks, 1);
}

TEST_F(Routines, StoppedByDeactivationAndByHand) {
    RoutineId a = seq->StartCoroutine(seq->Forever());
    seq->StartCoroutine(seq->Forever());
    EXPECT_EQ(scene.RunningRoutineCount(seq), 2);
    seq->StopCoroutine(a);
    // Only the second routine is left, so one second adds a single stamp, not two.
    driver.Step(1);
    EXPECT_EQ(seq->stamps.size(), 1u);
    // Deactivation ends the routine instead of pausing it: the running count drops to 0.
    seq->object().SetActive(false);
    driver.Step(1);
    EXPECT_EQ(seq->stamps.size(), 1u);
    EXPECT_EQ(scene.RunningRoutineCount(seq), 0);
}

TEST_F(Routines, SequenceMayDestroyItsOwnObject) {
    struct SelfDestruct : Behaviour {
        bool* after;
        Routine Run() {
            co_await WaitForSeconds(1);
            // The object lasts until the end of the frame, so the routine carries on to its second
            // wait and is dropped there.
            scene().Destroy(&object());
            co_await WaitForSeconds(1);
            *after = true;  // must never run
        }
    };
    bool after = false;
    auto* s = scene.CreateObject("s")->AddComponentWith<SelfDestruct>(
        [&](SelfDestruct& d) { d.after = &after; });
    s->StartCoroutine(s->Run());
    for (int i = 0; i < 5; ++i)
        driver.Step(1);
    EXPECT_FALSE(after);
    EXPECT_EQ(scene.Find("s"), nullptr);
}

}  // namespace
}  // namespace fs
