/*
 * Keeps the scene's panels and decides which one is on top. Registered panels are owned by one
 * list, floating ones by another, and the open stack only points at panels. Show empties the stack
 * and puts a screen at the bottom, Push adds overlays, and Back, keys and clicks go to whatever
 * Top returns.
 */
#include "screens/PanelStack.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/SceneObject.h"

namespace fs {

// A shown root under a hidden ancestor counts as not showing.
bool Panel::Showing() const {
    return m_root && m_root->activeInHierarchy();
}

Panel& PanelStack::Add(std::unique_ptr<Panel> panel, Scene& scene, SceneObject* parent) {
    assert(panel && !Find(panel->Name()));
    Panel& p = *panel;
    // Registered before it is built, so Find already knows the panel during Build, while its root
    // is still unset. `p` stays valid, since moving the pointer leaves the panel in place.
    m_panels.push_back(std::move(panel));
    p.m_root = p.Build(scene, parent);
    assert(p.m_root);
    p.m_root->SetName(p.Name());
    p.m_root->SetActive(false);
    return p;
}

void PanelStack::AddFloating(std::unique_ptr<Panel> panel) {
    m_floating.push_back(std::move(panel));
}

void PanelStack::Reset() {
    // The plain pointers go before the panels they point at. No OnHide is called here.
    m_open.clear();
    m_floating.clear();
    m_panels.clear();
}

Panel* PanelStack::Find(const std::string& name) const {
    for (const auto& p : m_panels) {
        if (p->Name() == name)
            return p.get();
    }
    return nullptr;
}

Panel* PanelStack::PanelOf(const SceneObject* root) const {
    if (!root)
        return nullptr;
    for (const auto& p : m_panels) {
        if (p->root() == root)
            return p.get();
    }
    return nullptr;
}

void PanelStack::Hide(Panel& panel) {
    if (panel.m_root)
        panel.m_root->SetActive(false);
    panel.OnHide();
}

void PanelStack::HideAll() {
    while (!m_open.empty()) {
        Panel* top = m_open.back();
        // Taken off before it is hidden, so OnHide sees a stack without it.
        m_open.pop_back();
        Hide(*top);
    }
    // A screen may have been shown from outside the stack; none stays up.
    for (const auto& p : m_panels) {
        // These screens are only switched off; OnHide is for panels that were on the stack.
        if (!p->IsOverlay() && p->m_root && p->m_root->activeSelf())
            p->m_root->SetActive(false);
    }
}

void PanelStack::Show(Panel& screen) {
    assert(!screen.IsOverlay());
    HideAll();
    m_open.push_back(&screen);
    if (screen.m_root)
        screen.m_root->SetActive(true);
    screen.OnShow();
}

void PanelStack::Push(Panel& overlay, SceneObject* root) {
    if (root)
        overlay.m_root = root;
    // An overlay already open is closed first, so it moves to the top instead of being listed
    // twice.
    Pop(overlay);
    m_open.push_back(&overlay);
    if (overlay.m_root) {
        overlay.m_root->SetAsLastSibling();
        overlay.m_root->SetActive(true);
    }
    overlay.OnShow();
}

void PanelStack::Pop(Panel& overlay) {
    auto it = std::find(m_open.begin(), m_open.end(), &overlay);
    if (it == m_open.end())
        return;
    m_open.erase(it);
    Hide(overlay);
}

bool PanelStack::IsOpen(const Panel& panel) const {
    return std::find(m_open.begin(), m_open.end(), &panel) != m_open.end();
}

void PanelStack::Prune() {
    // Goes from the top down, so erasing does not shift entries still to be checked, and stops
    // before index 0, which stays even when hidden.
    for (size_t i = m_open.size(); i-- > 1;) {
        Panel* p = m_open[i];
        if (!p->Showing()) {
            m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i));
            p->OnHide();
        }
    }
}

Panel* PanelStack::Top() {
    // Of several floating panels showing, the one added last wins.
    for (auto it = m_floating.rbegin(); it != m_floating.rend(); ++it) {
        if ((*it)->Showing())
            return it->get();
    }
    Prune();
    return m_open.empty() ? nullptr : m_open.back();
}

void PanelStack::Back() {
    if (Panel* top = Top())
        top->Back();
}

bool PanelStack::KeyPressed(PanelKey key) {
    Panel* top = Top();
    return top && top->KeyPressed(key);
}

bool PanelStack::Click(SceneObject* target) {
    Panel* top = Top();
    return top && top->Click(target);
}

}  // namespace fs
