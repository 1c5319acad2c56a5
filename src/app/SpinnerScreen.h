#pragma once

namespace fs {

class Scene;
class SceneObject;
class UIManager;

// Builds the bonus spinner (three strips of symbols, the spin button, the fee marker, the prize
// text and a close button) as a panel over the main menu, opened by the main menu's spinner
// button, and wires it into `ui`.
void BuildSpinnerScreen(Scene& scene, SceneObject* mainPanel, UIManager& ui);

}  // namespace fs
