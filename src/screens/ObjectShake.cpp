/*
 * Moves objects by code, frame by frame: a shake around a remembered pose, and a steady spin. The
 * shake takes its origin in Start or on a later enabling, draws a new offset from it each Update
 * while the intensity falls, and restores the pose on disabling. It fades by frames, whereas the
 * spin is scaled by elapsed time.
 */
#include "screens/ObjectShake.h"

#include <cmath>

#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"

namespace fs {

// Takes the present pose as the new origin, so it must run while the object is at rest.
void ObjectShake::Restart() {
    originPosition = object().position();
    originRotation = object().rotation();
    temp_shake_intensity = shake_intensity;
}

void ObjectShake::Start() {
    Restart();
    m_hasOrigin = true;
}

// Before Start has run there is no origin yet; Start then does this work.
void ObjectShake::OnEnable() {
    if (m_hasOrigin)
        Restart();
}

void ObjectShake::OnDisable() {
    if (!m_hasOrigin || !IsAttached())
        return;
    object().SetPosition(originPosition);
    object().SetRotation(originRotation);
    temp_shake_intensity = 0;
}

void ObjectShake::Update(float /*deltaTime*/) {
    if (temp_shake_intensity <= 0) {
        // From where it started, so that it never wanders off.
        object().SetPosition(originPosition);
        object().SetRotation(originRotation);
        temp_shake_intensity = shake_intensity;
    }
    Random& rng = m_random;
    const float t = temp_shake_intensity;
    // A random point inside the unit sphere.
    Vec3 p;
    // Draws from the surrounding cube until a point falls inside the sphere, which keeps the
    // directions even.
    do {
        p = {rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f)};
    } while (p.x * p.x + p.y * p.y + p.z * p.z > 1.0f);
    object().SetPosition(originPosition + p * t);
    // At intensity 0.3 each component shifts by at most 0.3 * 0.2 = 0.06.
    Quat q{originRotation.x + rng.Range(-t, t) * 0.2f, originRotation.y + rng.Range(-t, t) * 0.2f,
           originRotation.z + rng.Range(-t, t) * 0.2f, originRotation.w + rng.Range(-t, t) * 0.2f};
    // The shifted quaternion no longer has length 1 and must be scaled back to be a rotation.
    const float n = std::sqrt(q.Dot(q));
    object().SetRotation(n > 0 ? Quat{q.x / n, q.y / n, q.z / n, q.w / n} : originRotation);
    temp_shake_intensity -= shake_decay;
}

void LoadingAnimation::Update(float deltaTime) {
    SceneObject& o = object();
    // The rotation is written straight into the field, so MarkMoved has to follow.
    o.localRotation = Quat::AboutZ(100.0f * deltaTime) * o.localRotation;
    o.MarkMoved();
}

}  // namespace fs
