/*
 * Maintains the tree links, derives world transforms from local ones and passes activity changes
 * down to behaviours. World values are not cached: each query climbs the parents. Top-level
 * objects hang from the scene's hidden root, which parent() hides, so their local values are their
 * world values. Structural changes and the transform setters bump the parent's childrenRevision.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/Scene.h"

namespace fs {

SceneObject::SceneObject(Scene& scene, std::string name)
    : m_scene(&scene), m_name(std::move(name)) {}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::parent() const {
    if (!m_parent || m_parent == m_scene->m_root.get())
        return nullptr;
    return m_parent;
}

void SceneObject::SetParent(SceneObject* newParent, bool worldPositionStays) {
    if (!newParent)
        newParent = m_scene->m_root.get();
    assert(newParent != this && !newParent->IsChildOf(this) && "cycle in the scene tree");
    // Repeats the assert as a plain check, so a move that would make a cycle is ignored when
    // asserts are compiled out.
    if (newParent == this || newParent->IsChildOf(this))
        return;

    // World values and activity depend on the parent chain, so they are read before the links
    // change.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    Vec3 worldScale = lossyScale();
    bool wasActive = activeInHierarchy();

    auto& siblings = m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& p) { return p.get() == this; });
    assert(it != siblings.end());
    // Taking ownership first keeps the object alive when its emptied slot is erased.
    std::unique_ptr<SceneObject> self = std::move(*it);
    siblings.erase(it);
    ++m_parent->m_childrenRevision;
    newParent->m_children.push_back(std::move(self));
    m_parent = newParent;
    ++m_parent->m_childrenRevision;

    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vec3 ps = parent() ? parent()->lossyScale() : Vec3{1, 1, 1};
        // World scale 6 under a parent scale of 2 gives a local scale of 3. A zero parent scale
        // cannot be divided out, so the world value is stored unchanged.
        localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                      ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                      ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
    }
    bool nowActive = activeInHierarchy();
    if (wasActive != nowActive)
        OnHierarchyActiveChanged(nowActive);
}

// Searches linearly through the parent's children, so it must not be called on the hidden root,
// which has no parent.
int SceneObject::GetSiblingIndex() const {
    const auto& siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    assert(false && "object missing from its parent");
    return -1;
}

void SceneObject::SetSiblingIndex(int index) {
    auto& siblings = m_parent->m_children;
    int from = GetSiblingIndex();
    int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from == to)
        return;
    std::unique_ptr<SceneObject> self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    // The index is the final position: moving A to 2 in A, B, C, D leaves B, C, D after the erase
    // and B, C, A, D after the insert.
    siblings.insert(siblings.begin() + to, std::move(self));
    ++m_parent->m_childrenRevision;
}

void SceneObject::MarkMoved() {
    if (m_parent)
        ++m_parent->m_childrenRevision;
}

void SceneObject::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(m_parent->m_children.size()) - 1);
}

// Matches at any depth but never the object itself; the hidden root counts as an ancestor.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* p = m_parent; p; p = p->m_parent) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// A child's whole subtree is searched before its next sibling, so a nested match can win over a
// later direct child. Inactive objects are found too.
SceneObject* SceneObject::Find(const std::string& name) const {
    for (const auto& child : m_children) {
        if (child->m_name == name)
            return child.get();
        if (SceneObject* hit = child->Find(name))
            return hit;
    }
    return nullptr;
}

Vec3 SceneObject::position() const {
    const SceneObject* p = parent();
    if (!p)
        return localPosition;
    // Scale, then rotation, then offset: an unrotated parent at x 10 with scale 2 puts local x 3
    // at world x 16.
    return p->position() + p->rotation().Rotate(localPosition.Scaled(p->lossyScale()));
}

void SceneObject::SetPosition(Vec3 world) {
    MarkMoved();
    const SceneObject* p = parent();
    if (!p) {
        localPosition = world;
        return;
    }
    // Undoes position() in reverse order: world x 16 becomes 6 after the offset and 3 after the
    // scale. An axis with zero scale is left undivided.
    Vec3 rel = p->rotation().Inverse().Rotate(world - p->position());
    Vec3 s = p->lossyScale();
    localPosition = {s.x != 0 ? rel.x / s.x : rel.x, s.y != 0 ? rel.y / s.y : rel.y,
                     s.z != 0 ? rel.z / s.z : rel.z};
}

Quat SceneObject::rotation() const {
    const SceneObject* p = parent();
    return p ? p->rotation() * localRotation : localRotation;
}

void SceneObject::SetRotation(Quat world) {
    MarkMoved();
    const SceneObject* p = parent();
    localRotation = p ? p->rotation().Inverse() * world : world;
}

Vec3 SceneObject::lossyScale() const {
    const SceneObject* p = parent();
    return p ? p->lossyScale().Scaled(localScale) : localScale;
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o && o != m_scene->m_root.get(); o = o->m_parent) {
        if (!o->m_active)
            return false;
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (m_active == active)
        return;
    bool was = activeInHierarchy();
    m_active = active;
    bool now = activeInHierarchy();
    // Under an inactive ancestor only the flag changes; behaviours hear of it when that ancestor
    // becomes active.
    if (was != now)
        OnHierarchyActiveChanged(now);
}

void SceneObject::OnHierarchyActiveChanged(bool nowActive) {
    for (const auto& c : m_components) {
        Behaviour* b = c->AsBehaviour();
        if (!b || b->m_destroyed)
            continue;
        if (nowActive) {
            b->SetLive(b->enabled());
        } else {
            // Stopped routines stay dead: activating the object again makes its enabled behaviours
            // live but does not resume them.
            m_scene->StopRoutines(b);
            b->SetLive(false);
        }
    }
    for (const auto& child : m_children) {
        // A child switched off by its own flag was inactive before and stays so, and its subtree
        // with it.
        if (child->m_active)
            child->OnHierarchyActiveChanged(nowActive);
    }
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->m_object = this;
    m_components.push_back(std::move(c));
    // Called last, so the component already has its object and can be found in the component list.
    raw->OnAttached();
}

void SceneObject::RemoveComponent(Component* component) {
    m_scene->ScheduleComponentRemoval(component);
}

}  // namespace fs
