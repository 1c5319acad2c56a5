#pragma once

#include <memory>
#include <string>

#include "platform/local/LocalGameServices.h"
#include "platform/local/LocalServicesConfig.h"
#include "platform/local/SqliteCloudStore.h"
#include "platform/local/SystemDevice.h"

namespace fs {

class Scene;
class CloudKeyValueStore;
class GameServices;
class Device;
class CloudService;
class GameService;
class AchievementManager;

// The profile's platform backends of one run on this machine, all under the data directory:
// the account's cloud store "cloud/<account>.sqlite", the game services "gameservices.sqlite",
// and the local settings "settings.sqlite", which Open installs as the game's settings.
class LocalProfileBackends {
  public:
    // Opens them; notifications reach `scene` through its main-thread queue. nullptr with
    // `error` when the data directory or the local settings cannot be used.
    static std::unique_ptr<LocalProfileBackends> Open(Scene& scene,
                                                      const LocalServicesConfig& config,
                                                      std::string* error);
    // A fresh profile in memory that no other run sees, with settings in memory too.
    static std::unique_ptr<LocalProfileBackends> OpenInMemory(Scene& scene);

    SqliteCloudStore& store() { return *m_store; }
    LocalGameServices& gameServices() { return *m_games; }
    SystemDevice& device() { return m_device; }

  private:
    LocalProfileBackends() = default;
    SystemDevice m_device;
    std::unique_ptr<SqliteCloudStore> m_store;
    std::unique_ptr<LocalGameServices> m_games;
};

// The profile's managers of the scene: CloudService and AchievementManager with the other
// managers, GameService on a top-level object of its own that survives scene reloads. Built at
// every scene load after the shell (UIManager), so that the shell starts first.
struct ProfileScene {
    CloudService* cloudService = nullptr;
    GameService* gameService = nullptr;  // the surviving one after a reload
    AchievementManager* achievementManager = nullptr;

    static ProfileScene Build(Scene& scene, CloudKeyValueStore& store, GameServices& games,
                              Device& device);
};

}  // namespace fs
