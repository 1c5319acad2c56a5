#pragma once

namespace fs {

class Scene;
class SceneObject;
class UIManager;

// The room screens' layout: the main menu's play-online and custom-room buttons, the
// connecting and offline screens, the custom-room list and create form, the invitation; the
// screens are registered under `root`.
void BuildRoomScreens(Scene& scene, SceneObject* root, UIManager& ui);

// The online parts of the table under `game`: the room name, the waiting overlay, the host's
// fill-with-bots button and the emoji button's choices.
void BuildOnlineTable(Scene& scene, SceneObject* game, UIManager& ui);

}  // namespace fs
