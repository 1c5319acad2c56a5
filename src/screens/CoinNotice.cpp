/*
 * Builds a hidden text group once and then only switches it on and off; nothing here times the
 * notice, so the caller must call Hide to end it.
 */
#include "screens/CoinNotice.h"

#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "screens/Widgets.h"

namespace fs {

void CoinNotice::Build(Scene& scene, SceneObject* parent) {
    m_root = MakeGroup(scene, parent, "NotificationPanel", {0, 380, 0});
    m_root->SetActive(false);
    m_text = MakeText(scene, m_root, "CoinText", {});
}

void CoinNotice::Show(const std::string& text) {
    if (!m_root)
        return;
    m_text->text = text;
    m_root->SetActive(true);
}

void CoinNotice::Hide() {
    if (m_root)
        m_root->SetActive(false);
}

}  // namespace fs
