/*
 * Runs a scene by calling its Frame in loops that measure progress on the scene's own realtime, so
 * the timed loops depend on frames advancing it.
 */
#include "platform/engine/HeadlessDriver.h"

#include <algorithm>

namespace fs {

void HeadlessDriver::Step(double dt, int frames) {
    for (int i = 0; i < frames; ++i)
        m_scene.Frame(dt);
}

void HeadlessDriver::RunFor(double seconds, double dt) {
    double end = m_scene.time().realtime + seconds;
    // The slack stops rounding left by many added steps from causing one more, nearly empty frame.
    while (m_scene.time().realtime + 1e-9 < end) {
        // The last frame is shortened: 0.05 s in steps of 0.02 runs 0.02, 0.02, 0.01.
        m_scene.Frame(std::min(dt, end - m_scene.time().realtime));
    }
}

bool HeadlessDriver::JumpToNextWake(double maxDt) {
    std::optional<double> delay = m_scene.NextWakeDelay();
    if (!delay)
        return false;
    m_scene.Frame(std::min(*delay, maxDt));
    return true;
}

bool HeadlessDriver::RunUntil(const std::function<bool()>& done, double limitSeconds,
                              double maxDt) {
    double end = m_scene.time().realtime + limitSeconds;
    while (!done()) {
        double left = end - m_scene.time().realtime;
        if (left <= 0)
            return false;
        if (!JumpToNextWake(std::min(maxDt, left)))
            return done();
    }
    return true;
}

}  // namespace fs
