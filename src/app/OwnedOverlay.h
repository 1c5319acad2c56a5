#pragma once

#include <functional>
#include <string>

#include "screens/Panel.h"

namespace fs {

class PanelStack;

// An overlay its owner builds and destroys by itself, outside the scene builder (the picture
// chooser, the game services' screens, the sign-in form): while it is open it lies on the
// panel stack of the scene it was opened in, so Escape reaches it first.
// `back` is what Escape does on it.
class OwnedOverlay : public Panel {
  public:
    OwnedOverlay(std::string name, std::function<void()> back)
        : m_name(std::move(name)), m_back(std::move(back)) {}
    ~OwnedOverlay() override { Close(); }
    OwnedOverlay(const OwnedOverlay&) = delete;
    OwnedOverlay& operator=(const OwnedOverlay&) = delete;

    // The given name, or else its root's.
    std::string Name() const override;
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene&, SceneObject*) override { return nullptr; }
    void Back() override {
        if (m_back)
            m_back();
    }

    // Pushes it with its root on the stack of the screens shown now (none: nothing).
    void Open(SceneObject* root);
    // Takes it off that stack, while that stack is still there; call before destroying the root.
    void Close();

  private:
    std::string m_name;
    std::function<void()> m_back;
    PanelStack* m_stack = nullptr;
    int m_builds = -1;  // the scene's reload count when it was opened
};

}  // namespace fs
