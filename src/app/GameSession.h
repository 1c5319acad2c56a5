#pragma once

#include <memory>
#include <string>

#include "app/GameScene.h"
#include "app/ProfileScene.h"
#include "online/SeatCredential.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "platform/local/HeadlessPhotoPicker.h"
#include "platform/local/HouseAdNetwork.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/local/LocalShareSheet.h"
#include "platform/local/SqliteLocalNotifications.h"
#include "platform/services/AudioOutput.h"
#include "platform/services/Haptics.h"
#include "platform/services/Multiplayer.h"
#include "platform/services/PlatformShell.h"

namespace fs {

// One run of the game without a window: the platform backends, the scene built from them, and
// a driver of virtual time. The backends outlive the scene.
class GameSession {
  public:
    // The player's stores under the data directory (--data-dir), as the game uses them.
    static std::unique_ptr<GameSession> OpenLocal(const LocalServicesConfig& config,
                                                  std::string* error);
    // A fresh profile in memory that no other run sees (simulations).
    static std::unique_ptr<GameSession> OpenInMemory();
    ~GameSession();

    // Builds the scene; it is built again at every reload. Sounds and the platform shell go to
    // the given backends (a window's), or to the session's recorders.
    void Load(AudioOutput* audio = nullptr, PlatformShell* shell = nullptr,
              PhotoPicker* picker = nullptr, GameServices* games = nullptr);
    // A window shows the game: shared screenshots are of the window, shared texts go to the
    // desktop's clipboard, and ads wait for the player to close them. Called before Load; both
    // outlive the session's scene.
    void UseWindow(ScreenCapture& capture, Clipboard& clipboard);
    // Haptic feedback goes to the window's device instead of the session's recorder.
    void UseHaptics(Haptics& haptics) { m_windowHaptics = &haptics; }
    // The profile lives in `store` (an account on a server) instead of the session's own; called
    // before Load, and `store` outlives the session's scene.
    void UseStore(CloudKeyValueStore& store) { m_storeOverride = &store; }
    // Leaves a server's account for the local account of this machine, once the scene has
    // loaded: the profile goes back to the session's own store and the game services to `games`
    // (which outlive the session's scene), the profile cached from the account is dropped, and
    // the scene is built again at the end of this frame and signs the player in there. The other
    // backends stay those of the last Load.
    void PlayOnLocalAccount(GameServices& games);
    RecordingHaptics& haptics() { return m_haptics; }
    // Online play through `service` (it outlives the session's scene), called before Load.
    void UseMultiplayer(Multiplayer* service, MultiplayerSettings settings) {
        m_multiplayer = service;
        m_multiplayerSettings = std::move(settings);
    }
    // The profile's store.
    SqliteCloudStore& profileStore() { return m_backends->store(); }
    // The local game services under the session's stores.
    LocalGameServices& localGameServices() { return m_backends->gameServices(); }
    Scene& scene() { return *m_scene; }
    HeadlessDriver& driver() { return m_driver; }
    RecordingAudioOutput& audio() { return m_audio; }
    RecordingPlatformShell& shell() { return m_shell; }
    HeadlessPhotoPicker& picker() { return m_picker; }
    SystemDevice& device() { return m_backends->device(); }
    SqliteLocalNotifications& notifications() { return *m_notifications; }
    HouseAdNetwork& ads() { return *m_ads; }
    LocalShareSheet& share() { return *m_share; }
    RecordingClipboard& clipboard() { return m_clipboard; }
    HeadlessScreenCapture& capture() { return m_capture; }
    // True once the profile has loaded and the main menu is shown.
    static bool AtMainMenu();

  private:
    GameSession();
    // The reminders, the house ads and the share sheet: under the data directory and into the
    // share folder, or in memory only.
    bool OpenRewardBackends(const LocalServicesConfig& config, bool inMemory, std::string* error);

    std::unique_ptr<LocalProfileBackends> m_backends;
    RecordingHaptics m_haptics;
    Haptics* m_windowHaptics = nullptr;
    CloudKeyValueStore* m_storeOverride = nullptr;
    Multiplayer* m_multiplayer = nullptr;
    MultiplayerSettings m_multiplayerSettings;
    RecordingAudioOutput m_audio;
    RecordingPlatformShell m_shell;
    std::unique_ptr<Scene> m_scene;
    HeadlessPhotoPicker m_picker;
    HeadlessDriver m_driver;
    RecordingClipboard m_clipboard;
    HeadlessScreenCapture m_capture;
    ScreenCapture* m_windowCapture = nullptr;
    std::unique_ptr<SqliteLocalNotifications> m_notifications;
    std::unique_ptr<HouseAdNetwork> m_ads;
    std::unique_ptr<LocalShareSheet> m_share;
    std::unique_ptr<OnlineFiles> m_onlineFiles;  // the data directory's; none in memory
    GamePlatform m_platform;                     // of the last Load
};

}  // namespace fs
