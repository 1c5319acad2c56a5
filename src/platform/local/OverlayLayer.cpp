#include "platform/local/OverlayLayer.h"

#include "platform/engine/Scene.h"

namespace fs {

OverlayLayer* OverlayLayer::Create(Scene& scene, const std::string& name) {
    SceneObject* o = scene.CreateObject(name);
    o->DontDestroyOnLoad();
    return o->AddComponent<OverlayLayer>();
}

void OverlayLayer::SetRaised(bool raised) {
    m_raised = raised;
    if (raised)
        Raise();
}

void OverlayLayer::Raise() {
    Scene& s = scene();
    if (s.rootCount() > 0 && s.GetRoot(s.rootCount() - 1) != &object())
        object().SetAsLastSibling();
}

void OverlayLayer::Update(float) {
    // A reload builds the game's objects after the layer: move back over them.
    if (m_raised)
        Raise();
}

void OverlayLayer::OnDestroy() {
    if (onDestroyed)
        onDestroyed();
}

}  // namespace fs
