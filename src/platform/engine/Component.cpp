/*
 * Moves a behaviour through its lifecycle: attaching registers it with the scene before Awake, and
 * each change between live and not live goes through SetLive, which keeps OnEnable and OnDisable
 * paired. Coroutines are handed to the scene with this behaviour as owner.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace fs {

Scene& Component::scene() const {
    return m_object->scene();
}

Behaviour::~Behaviour() = default;

void Behaviour::OnAttached() {
    scene().RegisterBehaviour(this);
    Awake();
    if (m_enabled && object().activeInHierarchy())
        SetLive(true);
}

void Behaviour::OnDetached() {
    // m_destroyed is set before OnDestroy runs, so a second detach or a SetEnabled from there
    // delivers no further callbacks.
    if (m_destroyed)
        return;
    scene().StopRoutines(this);
    SetLive(false);
    m_destroyed = true;
    OnDestroy();
    scene().UnregisterBehaviour(this);
}

void Behaviour::SetLive(bool live) {
    if (live == m_live)
        return;
    m_live = live;
    if (live) {
        OnEnable();
    } else {
        OnDisable();
    }
}

void Behaviour::SetEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Before attachment only the flag is stored; OnAttached reads it later.
    if (IsAttached() && !m_destroyed)
        SetLive(enabled && object().activeInHierarchy());
}

bool Behaviour::isActiveAndEnabled() const {
    return m_live;
}

RoutineId Behaviour::StartCoroutine(Routine routine) {
    return scene().StartRoutine(this, std::move(routine));
}

void Behaviour::StopCoroutine(RoutineId id) {
    scene().StopRoutine(id);
}

void Behaviour::StopAllCoroutines() {
    scene().StopRoutines(this);
}

}  // namespace fs
