#include "app/OwnedOverlay.h"

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "screens/UIManager.h"

namespace fs {

std::string OwnedOverlay::Name() const {
    return m_name.empty() && root() ? root()->name() : m_name;
}

void OwnedOverlay::Open(SceneObject* root) {
    Close();
    UIManager* ui = UIManager::m_instance;
    if (!ui || !root)
        return;
    m_stack = &ui->panels();
    m_builds = ui->scene().reloadCount();
    m_stack->Push(*this, root);
}

void OwnedOverlay::Close() {
    UIManager* ui = UIManager::m_instance;
    // The stack went with its scene when the scene was built again meanwhile.
    if (m_stack && ui && &ui->panels() == m_stack && ui->scene().reloadCount() == m_builds)
        m_stack->Pop(*this);
    m_stack = nullptr;
}

}  // namespace fs
