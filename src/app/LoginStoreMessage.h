#pragma once

namespace fs {

class Scene;
class SceneObject;
class UIManager;

// The login panel's line about stores that could not be read, kept up to date every frame, and
// its "Start afresh" button (hidden until the profile was set aside).
void BuildLoginStoreMessage(Scene& scene, SceneObject* loginPanel, UIManager& ui);

}  // namespace fs
