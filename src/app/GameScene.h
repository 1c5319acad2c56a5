#pragma once

namespace fs {

class AudioOutput;
class CloudKeyValueStore;
class Device;
class GameServices;
class PhotoPicker;
class PlatformShell;
class Scene;

// The platform backends the scene's managers are handed.
struct GamePlatform {
    CloudKeyValueStore* store = nullptr;
    GameServices* games = nullptr;
    Device* device = nullptr;
    AudioOutput* audio = nullptr;
    PlatformShell* shell = nullptr;
    PhotoPicker* picker = nullptr;
};

// Builds the whole scene of the game: managers, menus, the table, and the profile's managers
// (the shell first, so that it starts before the game-service layer).
void BuildGameScene(Scene& scene, const GamePlatform& platform);

}  // namespace fs
