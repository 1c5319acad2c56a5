#pragma once

#include <functional>
#include <limits>

#include "platform/engine/Scene.h"

namespace fs {

// Drives a scene without a window and without sleeping: fixed frames, or jumps straight to the
// next wake-up of any timed sequence, so minutes of game time pass in milliseconds.
class HeadlessDriver {
  public:
    explicit HeadlessDriver(Scene& scene) : m_scene(scene) {}

    // Runs `frames` frames of `dt` seconds each.
    void Step(double dt, int frames = 1);
    // Runs fixed frames of `dt` until `seconds` of real time have passed.
    void RunFor(double seconds, double dt = 1.0 / 60.0);
    // Runs one frame that lasts until the next wake-up, but no longer than `maxDt`. Returns false
    // (and runs nothing) when nothing is waiting at all.
    bool JumpToNextWake(double maxDt = std::numeric_limits<double>::infinity());
    // Jumps from wake-up to wake-up until `done` holds, nothing waits, or `limitSeconds` of real
    // time have passed. Returns whether `done` holds.
    bool RunUntil(const std::function<bool()>& done, double limitSeconds,
                  double maxDt = std::numeric_limits<double>::infinity());

    Scene& scene() { return m_scene; }

  private:
    Scene& m_scene;
};

}  // namespace fs
