#pragma once

#include <string>

namespace fs {

class Scene;
class SceneObject;
class UIManager;

// The local setting (0 or 1) of the settings screen's four-colour suits switch.
inline constexpr const char* kFourColourSuitsKey = "FOURCOLOURSUITS";

// Builds and registers the shell's panels (login, main menu, profile, how to play, settings,
// privacy policy, not enough coins, the room panels) under `root` and wires them into `ui`.
void BuildMenuScreens(Scene& scene, SceneObject* root, UIManager& ui);

}  // namespace fs
