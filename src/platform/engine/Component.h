#pragma once

#include <memory>
#include <unordered_map>

#include "platform/engine/Routine.h"

namespace fs {

class SceneObject;
class Scene;

// Original object -> its copy, for the objects of one Instantiate.
using CloneMap = std::unordered_map<const SceneObject*, SceneObject*>;

// Something attached to a scene object. Plain components hold state (an image, a card);
// behaviours (below) also take part in the frame loop.
class Component {
  public:
    virtual ~Component() = default;
    Component& operator=(const Component&) = delete;

    SceneObject& object() const { return *m_object; }
    Scene& scene() const;
    bool IsAttached() const { return m_object != nullptr; }

    // Looks up a component of type T on the same object (nullptr when absent).
    template <typename T>
    T* GetComponent() const;

    // This component as a behaviour, or nullptr (a cheap cast for the frame loop).
    virtual Behaviour* AsBehaviour() { return nullptr; }

    // A copy for Instantiate; components that can be copied derive from Cloneable.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // After Instantiate: points references into the copied tree at the copies.
    virtual void RemapReferences(const CloneMap& /*map*/) {}

  protected:
    Component() = default;
    Component(const Component&) : m_object(nullptr) {}

    // Called once when attached; the object's other components may not be there yet.
    virtual void OnAttached() {}
    // Called once before the component is freed.
    virtual void OnDetached() {}

  private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* m_object = nullptr;
};

// Lifecycle of a behaviour: Awake when attached (managers register their m_instance there),
// OnEnable whenever it becomes enabled on an active object, Start before its first Update,
// Update every frame with the frame time while enabled and active, OnDisable, and OnDestroy
// when its object (or the behaviour itself) is destroyed at the end of a frame.
class Behaviour : public Component {
  public:
    ~Behaviour() override;

    Behaviour* AsBehaviour() final { return this; }
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Runs the sequence up to its first wait and keeps it with this behaviour.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

  protected:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), m_enabled(o.m_enabled) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update(float /*deltaTime*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

  private:
    friend class Scene;
    friend class SceneObject;
    void OnAttached() final;
    void OnDetached() final;
    void SetLive(bool live);

    bool m_enabled = true;
    bool m_started = false;
    bool m_live = false;  // OnEnable delivered and OnDisable not yet
    bool m_destroyed = false;
};

// The component of the copy that corresponds to `original`, when `original` lies in the copied
// tree; otherwise `original` itself.
template <typename T>
T* RemapComponent(T* original, const CloneMap& map);

// Gives a component a Clone made by its copy constructor.
template <typename Derived, typename Base = Component>
class Cloneable : public Base {
  public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace fs

// Component::GetComponent is defined with the scene object.
#include "platform/engine/SceneObject.h"  // IWYU pragma: export

namespace fs {
template <typename T>
T* RemapComponent(T* original, const CloneMap& map) {
    if (!original || !original->IsAttached())
        return original;
    auto it = map.find(&original->object());
    if (it == map.end())
        return original;
    T* copy = it->second->template GetComponent<T>();
    return copy ? copy : original;
}
}  // namespace fs
