#pragma once

namespace fs {

class Scene;
class SceneObject;
class UIManager;
struct RoomWidgets;

// The room screens' layout: the main menu's play-online and custom-room buttons, the
// connecting and offline screens, the custom-room list and create form, the invitation; the
// screens are registered under `root`.
void BuildRoomScreens(Scene& scene, SceneObject* root, UIManager& ui);

// The online parts of the table under `game`, into `room`: the room name, the waiting overlay,
// the table notice, the host's fill-with-bots button and, inside `room.emojiButton`, the emoji
// button's choices.
void BuildOnlineTable(Scene& scene, SceneObject* game, RoomWidgets& room, UIManager& ui);

}  // namespace fs
