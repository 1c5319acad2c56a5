/*
 * Walks an object's local position along a straight line to the finish point, a step per update,
 * then resets it and hides m_closedObject.
 */
#include "seats/CloseEmoji.h"

#include <cmath>

#include "platform/engine/SceneObject.h"

namespace fs {

namespace {
constexpr float kArrivedDistance = 0.1f;

float Length(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
}  // namespace

void CloseEmoji::Start() {
    m_firstPosition = object().localPosition;
}

void CloseEmoji::Update(float deltaTime) {
    SceneObject& self = object();
    const Vec3 toFinish = m_finishPosition - self.localPosition;
    const float distance = Length(toFinish);
    if (distance <= kArrivedDistance) {
        self.localPosition = m_firstPosition;
        if (m_closedObject)
            m_closedObject->SetActive(false);
        return;
    }
    // A step that reaches or passes the finish lands exactly on it, so a long frame can't
    // overshoot.
    const float step = m_speed * deltaTime;
    self.localPosition =
        step >= distance ? m_finishPosition : self.localPosition + toFinish * (step / distance);
}

}  // namespace fs
