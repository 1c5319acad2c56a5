/*
 * Each wait stores its end condition in the coroutine's promise as it suspends, reading the
 * scene's clock, so the promise's scene must be set before the coroutine first runs.
 */
#include "platform/engine/Routine.h"

#include "platform/engine/Scene.h"

namespace fs {

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    const Time& t = h.promise().scene->time();
    h.promise().wait = {WaitState::Kind::GameTime, t.time + seconds, t.frameCount};
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    const Time& t = h.promise().scene->time();
    h.promise().wait = {WaitState::Kind::RealTime, t.realtime + seconds, t.frameCount};
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    const Time& t = h.promise().scene->time();
    // No clock time applies; the frame number alone marks the wait.
    h.promise().wait = {WaitState::Kind::NextFrame, 0, t.frameCount};
}

}  // namespace fs
