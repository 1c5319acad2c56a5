#pragma once

#include <memory>
#include <string>

#include "app/ProfileScene.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "platform/local/HeadlessPhotoPicker.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/services/AudioOutput.h"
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
    // The local game services under the session's stores.
    LocalGameServices& localGameServices() { return m_backends->gameServices(); }
    Scene& scene() { return *m_scene; }
    HeadlessDriver& driver() { return m_driver; }
    RecordingAudioOutput& audio() { return m_audio; }
    RecordingPlatformShell& shell() { return m_shell; }
    HeadlessPhotoPicker& picker() { return m_picker; }
    // True once the profile has loaded and the main menu is shown.
    static bool AtMainMenu();

  private:
    GameSession();

    std::unique_ptr<LocalProfileBackends> m_backends;
    RecordingAudioOutput m_audio;
    RecordingPlatformShell m_shell;
    std::unique_ptr<Scene> m_scene;
    HeadlessPhotoPicker m_picker;
    HeadlessDriver m_driver;
};

}  // namespace fs
