/*
 * Turns one strip of the spinner as a coroutine: Rotate makes fifteen warm-up steps, draws the
 * length of the main phase, steps through it with growing waits and comes to Rest. FinishNow can
 * take over at any wait, because the progress of a spin lives in m_stepsDone and m_randomValue and
 * not only in the coroutine.
 */
#include "profile/SlotRow.h"

#include <cmath>

#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "profile/SlotMachine.h"

namespace fs {

void SlotRow::Start() {
    m_subscription = SlotMachine::HandlePulled().Subscribe([this] { StartRotating(); });
}

void SlotRow::OnDestroy() {
    // The handler captures `this`, so it must not outlive the row.
    SlotMachine::HandlePulled().Unsubscribe(m_subscription);
}

// Integer division rounds down after the + 2: 30 gives 32 / 3 * 3 = 30, 31 gives 33, 59 gives 60.
int SlotRow::StepCountOf(int draw) {
    return (draw + 2) / 3 * 3;
}

float SlotRow::IntervalAfter(int i, int n) {
    // Single-precision products rounded half to even, as the spin has always counted them.
    const float fn = static_cast<float>(n);
    float interval = 0.025f;
    // Later tests override earlier ones. For n = 30 the bounds are 8 (7.5 to even), 15 and 28, so
    // the wait is 0.05 from i = 9, 0.15 from i = 16 and 0.2 at i = 29.
    if (static_cast<float>(i) > std::nearbyint(fn * 0.25f))
        interval = 0.05f;
    if (static_cast<float>(i) > std::nearbyint(fn * 0.5f))
        interval = 0.15f;
    if (static_cast<float>(i) > std::nearbyint(fn * 0.95f))
        interval = 0.2f;
    return interval;
}

void SlotRow::StartRotating() {
    m_stopedSlot = 0;
    if (m_rotation)
        StopCoroutine(m_rotation);
    m_rotation = StartCoroutine(Rotate());
}

void SlotRow::MakeStep() {
    float y = object().localPosition.y;
    // At -740 the strip jumps to 730 and the step below brings it to 660, the top of its 21
    // positions.
    if (y <= kWrapAt)
        y = kWrapTo;
    object().localPosition = {0, y - kStep, 0};
    ++m_stepsDone;
}

void SlotRow::Rest() {
    m_stopedSlot = static_cast<int>(std::trunc(object().localPosition.y));
    m_rowStoped = true;
    m_rotation = {};
}

Routine SlotRow::Rotate() {
    m_rowStoped = false;
    m_stepsDone = 0;
    // Zero means "not drawn yet"; FinishNow tells the warm-up from the main phase by it.
    m_randomValue = 0;
    m_timeInterval = 0.025f;
    for (int i = 0; i < kWarmUpSteps; ++i) {
        MakeStep();
        co_await WaitForSeconds(m_timeInterval);
    }
    m_randomValue = StepCountOf(Random::Default().Range(30, 60));
    for (int i = 0; i < m_randomValue; ++i) {
        MakeStep();
        // The interval only grows within a spin.
        m_timeInterval = std::max(m_timeInterval, IntervalAfter(i, m_randomValue));
        co_await WaitForSeconds(m_timeInterval);
    }
    Rest();
}

void SlotRow::FinishNow() {
    if (m_rowStoped)
        return;
    // Stopped first, or the coroutine would go on stepping a row that is already settled.
    if (m_rotation)
        StopCoroutine(m_rotation);
    if (m_randomValue == 0) {
        while (m_stepsDone < kWarmUpSteps)
            MakeStep();
        m_randomValue = StepCountOf(Random::Default().Range(30, 60));
    }
    // A length already drawn is kept, so closing does not change the outcome: with N = 45 and 20
    // steps done, 40 more are made at once.
    while (m_stepsDone < kWarmUpSteps + m_randomValue)
        MakeStep();
    Rest();
}

}  // namespace fs
