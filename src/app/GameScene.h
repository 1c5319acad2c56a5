#pragma once

#include "platform/services/Multiplayer.h"

namespace fs {

class AdNetwork;
class AudioOutput;
class CloudKeyValueStore;
class Device;
class Haptics;
class GameServices;
class LocalNotifications;
class OnlineFiles;
class PhotoPicker;
class PlatformShell;
class Scene;
class ScreenCapture;
class ShareSheet;

// The platform backends the scene's managers are handed.
struct GamePlatform {
    CloudKeyValueStore* store = nullptr;
    GameServices* games = nullptr;
    Device* device = nullptr;
    AudioOutput* audio = nullptr;
    PlatformShell* shell = nullptr;
    PhotoPicker* picker = nullptr;
    // free coins and presentation
    LocalNotifications* notifications = nullptr;
    AdNetwork* ads = nullptr;
    ShareSheet* share = nullptr;
    ScreenCapture* capture = nullptr;
    Haptics* haptics = nullptr;
    // online play: the multiplayer service and the settings it connects with (none: offline)
    Multiplayer* multiplayer = nullptr;
    MultiplayerSettings multiplayerSettings;
    OnlineFiles* onlineFiles =
        nullptr;  // the seat credential and match records (none: kept nowhere)
};

// Builds the whole scene of the game: managers, menus, the table, and the profile's managers
// (the shell first, so that it starts before the game-service layer).
void BuildGameScene(Scene& scene, const GamePlatform& platform);

}  // namespace fs
