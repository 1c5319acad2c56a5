#pragma once

#include <string>

namespace fs {

class Scene;
class SceneObject;

// The keys a panel may answer besides Back (Escape or the system's back key).
enum class PanelKey { Enter };

// One screen of the game, or an overlay over one: its objects under one root (laid out by
// Build), its state, and its own handlers for Back, keys and clicks. Every handler does nothing
// unless the panel says otherwise. A `PanelStack` shows it, hides it and hands it the events.
class Panel {
  public:
    virtual ~Panel() = default;

    // The name the stack finds it by and the captures are named after; the root carries it.
    virtual std::string Name() const = 0;
    // An overlay lies over the screen under it (pushed and popped); a screen replaces the
    // screen before it and closes the overlays over that one.
    virtual bool IsOverlay() const { return false; }
    // Lays the panel out under `parent` (nullptr: a top-level object) and returns its root,
    // once per scene build.
    virtual SceneObject* Build(Scene& scene, SceneObject* parent) = 0;

    // It came on screen (each time), or went.
    virtual void OnShow() {}
    virtual void OnHide() {}
    // Escape while this panel is on top.
    virtual void Back() {}
    // A key while it is on top and nothing is being edited; true when the panel used it.
    virtual bool KeyPressed(PanelKey /*key*/) { return false; }
    // A click while it is on top, on `target` (nullptr: on nothing that takes clicks), before
    // the target's own handler; true when the panel used it and the target must not see it.
    virtual bool Click(SceneObject* /*target*/) { return false; }
    // Whether it is on screen now: by default while its root is shown.
    virtual bool Showing() const;

    SceneObject* root() const { return m_root; }

  private:
    friend class PanelStack;
    SceneObject* m_root = nullptr;
};

}  // namespace fs
