#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "screens/Panel.h"

namespace fs {

class Scene;
class SceneObject;

// The panels of one scene build and what is on screen: one screen at the bottom, the overlays
// pushed over it, and the floating panels their owners show by themselves (an advert). It hands
// Escape, keys and clicks to the top panel first, so which panel closes first is decided here
// and nowhere else. Drawing follows it: a pushed panel's root moves after its siblings.
class PanelStack {
  public:
    PanelStack() = default;
    PanelStack(const PanelStack&) = delete;
    PanelStack& operator=(const PanelStack&) = delete;

    // Registers a panel of the scene: builds it under `parent`, hidden. Returns it.
    Panel& Add(std::unique_ptr<Panel> panel, Scene& scene, SceneObject* parent);
    template <typename T, typename... Args>
    T& Add(Scene& scene, SceneObject* parent, Args&&... args) {
        return static_cast<T&>(
            Add(std::make_unique<T>(std::forward<Args>(args)...), scene, parent));
    }
    // A panel shown by its own owner whenever it likes (its Showing says when); while it shows
    // it is on top of everything.
    void AddFloating(std::unique_ptr<Panel> panel);
    // Forgets every panel (the scene they were built in is going).
    void Reset();

    Panel* Find(const std::string& name) const;
    // The registered panel of class T, or nullptr.
    template <typename T>
    T* Get() const {
        for (const auto& p : m_panels) {
            if (auto* panel = dynamic_cast<T*>(p.get()))
                return panel;
        }
        return nullptr;
    }
    // The registered panel whose root is `root`.
    Panel* PanelOf(const SceneObject* root) const;

    // Shows `screen` in place of the screen shown: every overlay over that one closes.
    void Show(Panel& screen);
    // Hides the screen and every overlay.
    void HideAll();
    // Puts `overlay` on top and shows it. A panel built by someone else (the picture chooser,
    // the game services' screens) comes with its root, and its owner pops it before it
    // destroys that root.
    void Push(Panel& overlay, SceneObject* root = nullptr);
    // Hides `overlay` and takes it off the stack (nothing when it is not on it).
    void Pop(Panel& overlay);
    bool IsOpen(const Panel& panel) const;

    // The panel on top (a showing floating panel first), or nullptr.
    Panel* Top();
    // The screen at the bottom, or nullptr.
    Panel* Screen() const { return m_open.empty() ? nullptr : m_open.front(); }
    // Bottom to top.
    const std::vector<Panel*>& open() const { return m_open; }

    // Escape: the top panel's Back.
    void Back();
    bool KeyPressed(PanelKey key);
    bool Click(SceneObject* target);

  private:
    void Hide(Panel& panel);
    // Drops from the stack overlays that were hidden behind its back.
    void Prune();

    std::vector<std::unique_ptr<Panel>> m_panels;
    std::vector<std::unique_ptr<Panel>> m_floating;
    std::vector<Panel*> m_open;  // the screen first, then the overlays in push order
};

}  // namespace fs
