#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace fs {

class Scene;

// A node of the scene: a name, a parent, ordered children (the child index is the left-to-right
// order of a fan), a local transform, an active flag and attached components. Objects are owned
// by their parent; Scene::Destroy removes one with its children at the end of the frame.
class SceneObject {
  public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    Scene& scene() const { return *m_scene; }

    // --- hierarchy ---
    // nullptr for a top-level object.
    SceneObject* parent() const;
    // Moves this object under `parent` (nullptr: top level) as its last child. With
    // `worldPositionStays` the world position, rotation and scale are kept.
    void SetParent(SceneObject* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(m_children.size()); }
    SceneObject* GetChild(int index) const { return m_children.at(index).get(); }
    int GetSiblingIndex() const;
    // Moves this object to `index` among its siblings (clamped to the valid range).
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    bool IsChildOf(const SceneObject* ancestor) const;
    // The first descendant (depth first) with this name, or nullptr.
    SceneObject* Find(const std::string& name) const;

    // --- transform ---
    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;
    void SetPosition(Vec3 world);
    Quat rotation() const;
    void SetRotation(Quat world);
    Vec3 lossyScale() const;
    Vec3 localEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 deg) {
        localRotation = Quat::Euler(deg);
        MarkMoved();
    }
    // Tells the parent's layout that this object was moved. The transform methods do it
    // themselves; code that writes localPosition, localRotation or localScale of a laid-out
    // child directly calls it.
    void MarkMoved();
    // Changes whenever a child is added, removed, reordered or moved through the methods above:
    // a layout that has settled needs to look at its children again only when it changes.
    std::uint32_t childrenRevision() const { return m_childrenRevision; }

    // --- activity ---
    bool activeSelf() const { return m_active; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    // Destroy was called; the object goes at the end of the frame.
    bool IsPendingDestroy() const { return m_pendingDestroy; }
    // Survives scene reloads (top-level objects only).
    void DontDestroyOnLoad() { m_survivesReload = true; }
    bool SurvivesReload() const { return m_survivesReload; }

    // --- components ---
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // Attaches a T whose fields `init` sets first, so that its Awake sees them (the way an
    // authored scene hands a behaviour its references before it is created).
    template <typename T, typename Init>
    T* AddComponentWith(Init&& init) {
        auto c = std::make_unique<T>();
        init(*c);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <typename T>
    T* GetComponent() const {
        // The exact type first, by the address of its type name (no string compare): cheap,
        // and what almost every lookup asks for. Anything else falls to the cast below, which
        // also finds a component by an interface it implements beside Component.
        if constexpr (std::is_base_of_v<Component, T>) {
            const char* wanted = typeid(T).name();
            for (const auto& c : m_components) {
                const Component& component = *c;
                if (typeid(component).name() == wanted)
                    return static_cast<T*>(c.get());
            }
        }
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = true) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // Removes a component at the end of the frame.
    void RemoveComponent(Component* component);
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

  private:
    friend class Scene;
    SceneObject(Scene& scene, std::string name);

    void Attach(std::unique_ptr<Component> c);
    void OnHierarchyActiveChanged(bool nowActive);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy())
            return;
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        }
        for (const auto& child : m_children)
            child->CollectInChildren<T>(out, includeInactive);
    }

    Scene* m_scene;
    std::string m_name;
    SceneObject* m_parent = nullptr;  // the scene's hidden root for top-level objects
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    bool m_active = true;
    bool m_pendingDestroy = false;
    bool m_survivesReload = false;
    std::uint32_t m_childrenRevision = 0;
};

template <typename T>
T* Component::GetComponent() const {
    return m_object ? m_object->GetComponent<T>() : nullptr;
}

}  // namespace fs
