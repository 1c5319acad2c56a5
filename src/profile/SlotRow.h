#pragma once

#include "platform/engine/Component.h"

namespace fs {

// One strip of the bonus spinner. Its local vertical position is its state: every step moves it
// 70 units down, a strip at -740 or lower first going back to 730, so it rests at one of
// 660 - 70 k (k = 0 to 20). A spin is a warm-up of 15 quick steps, then N steps (30 to 60, a
// multiple of 3) that slow down towards the end.
class SlotRow : public Behaviour {
  public:
    static constexpr float kStep = 70;
    static constexpr float kWrapAt = -740;
    static constexpr float kWrapTo = 730;
    static constexpr int kWarmUpSteps = 15;

    int m_randomValue = 0;     // N, the main phase's step count of the current spin
    float m_timeInterval = 0;  // the current wait between steps, seconds
    bool m_rowStoped = true;   // the row is at rest
    int m_stopedSlot = 0;      // the resting position, compared between rows

    // Starts one spin (subscribed to SlotMachine::HandlePulled).
    void StartRotating();
    // The step count for a draw of 30 to 59: raised to the next multiple of 3.
    static int StepCountOf(int draw);
    // The wait after main-phase step `i` of a spin of `n` steps.
    static float IntervalAfter(int i, int n);
    // Ends a spin that was cut short (the spinner closed while turning) at once, where it
    // would have come to rest.
    void FinishNow();

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    Routine Rotate();
    void MakeStep();
    void Rest();

    int m_subscription = 0;
    int m_stepsDone = 0;  // steps of the current spin made so far, warm-up included
    RoutineId m_rotation;
};

}  // namespace fs
