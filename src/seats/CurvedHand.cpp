#include "seats/CurvedHand.h"

#include <algorithm>
#include <cmath>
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

float CurvedHand::SetGapOffset(int index, int count, int gap) {
    // A hand still holding its sets: 13, 10, 7 or 4 cards, read as threes and a last four.
    if (gap == 0 || count < 7 || (count - 1) % 3 != 0)
        return 0;
    const int sets = (count - 1) / 3;
    const int set = std::min(index / 3, sets - 1);
    return static_cast<float>(gap) * (static_cast<float>(set) - static_cast<float>(sets - 1) / 2);
}

const std::vector<CurvedHand::Target>& CurvedHand::Targets(int count, float ownTilt) {
    if (static_cast<int>(m_targets.size()) != count || m_targetsPosition != m_position ||
        m_targetsRotation != m_rotation || m_targetsTilt != ownTilt || m_targetsGap != m_setGap) {
        m_targets.clear();
        m_targets.reserve(count);
        float lastTilt = 0;
        Quat lastQuat{0, 0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const Slot s = SlotFor(k, count, m_position, m_rotation);
            // Piles without tilt share one rotation: work it out once.
            if (k == 0 || s.tilt != lastTilt) {
                lastTilt = s.tilt;
                lastQuat = Quat::AboutZ(ownTilt + s.tilt);
            }
            const float x = s.x + SetGapOffset(k, count, m_setGap);
            m_targets.push_back({{x, s.y, 0}, lastQuat});
        }
        m_targetsGap = m_setGap;
        m_targetsPosition = m_position;
        m_targetsRotation = m_rotation;
        m_targetsTilt = ownTilt;
        m_settled = false;
    }
    return m_targets;
}

void CurvedHand::Update(float deltaTime) {
    SceneObject& self = object();
    const int n = self.childCount();
    if (n == 0)
        return;
    const float move = std::min(m_speed * deltaTime, 1.0f);
    const float grow = std::min(m_speed / 50.0f, 1.0f);
    if (!(self.localRotation == m_tiltOf)) {
        m_tiltOf = self.localRotation;
        m_ownTilt = self.localEulerAngles().z;
    }
    const std::vector<Target>& targets = Targets(n, m_ownTilt);
    // Nothing was added, removed, reordered or moved since every card was in its place.
    if (m_settled && m_settledRevision == self.childrenRevision())
        return;
    constexpr Vec3 kOne{1, 1, 1};
    bool allSettled = true;
    for (int k = 0; k < n; ++k) {
        SceneObject* child = self.GetChild(k);
        const Target& t = targets[k];
        // A card that has settled stays as it is: nothing to move.
        if (child->localPosition == t.place && child->localRotation == t.tilt &&
            child->localScale == kOne) {
            continue;
        }
        allSettled = false;
        child->localPosition = Lerp(child->localPosition, t.place, move);
        child->localRotation = Slerp(child->localRotation, t.tilt, move);
        Vec3 scale = Lerp(child->localScale, kOne, grow);
        // The scale nears 1 by a fixed fraction per frame; a hair away from it counts as there.
        if (std::fabs(scale.x - 1) < 1e-4f && std::fabs(scale.y - 1) < 1e-4f &&
            std::fabs(scale.z - 1) < 1e-4f) {
            scale = kOne;
        }
        child->localScale = scale;
    }
    m_settled = allSettled;
    m_settledRevision = self.childrenRevision();
}

}  // namespace fs
