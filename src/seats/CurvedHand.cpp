#include "seats/CurvedHand.h"

#include <algorithm>
#include <cstdlib>

#include "platform/engine/SceneObject.h"

namespace fs {

CurvedHand::Slot CurvedHand::SlotFor(int index, int count, int position, int rotation) {
    int i = (count % 2 == 1) ? (1 - count) / 2 + index : -count / 2 + index;
    float x = static_cast<float>(position * i);
    if (count % 2 == 0)
        x += static_cast<float>(position / 2);
    int a = std::abs(i);
    int t = a * (a + 1) / 2;
    return {x, -static_cast<float>(rotation * t), -static_cast<float>(i * rotation)};
}

void CurvedHand::Update(float deltaTime) {
    SceneObject& self = object();
    const int n = self.childCount();
    if (n == 0)
        return;
    const float move = std::min(m_speed * deltaTime, 1.0f);
    const float grow = std::min(m_speed / 50.0f, 1.0f);
    const float ownTilt = self.localEulerAngles().z;
    for (int k = 0; k < n; ++k) {
        SceneObject* child = self.GetChild(k);
        Slot s = SlotFor(k, n, m_position, m_rotation);
        child->localPosition = Lerp(child->localPosition, {s.x, s.y, 0}, move);
        child->localRotation =
            Slerp(child->localRotation, Quat::Euler(0, 0, ownTilt + s.tilt), move);
        child->localScale = Lerp(child->localScale, {1, 1, 1}, grow);
    }
}

}  // namespace fs
