/*
 * Opens the storage and services behind a player's profile and connects the profile managers to
 * them. LocalProfileBackends owns the cloud store, the game services and the device, either on
 * disk or in memory, while ProfileScene::Build only hands pointers to such backends to the scene's
 * components. The backends therefore have to outlive the managers, and the local settings are
 * installed globally as a side effect of opening.
 */
#include "app/ProfileScene.h"

#include "platform/engine/DataDir.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Scene.h"
#include "platform/local/SqliteSettings.h"
#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"

namespace fs {

// The steps run from the directory to the settings to the services, and the first two can fail
// with nullptr. The settings are installed only once their database has opened, so a failure
// leaves the earlier ones in place.
std::unique_ptr<LocalProfileBackends> LocalProfileBackends::Open(Scene& scene,
                                                                 const LocalServicesConfig& config,
                                                                 std::string* error) {
    if (!DataDir::Ensure(error))
        return nullptr;
    std::unique_ptr<SqliteSettings> settings =
        SqliteSettings::Open(DataDir::File("settings.sqlite"), error);
    if (!settings)
        return nullptr;
    LocalSettings::Install(std::move(settings));

    // The constructor is private, which std::make_unique can't reach, hence the plain new.
    std::unique_ptr<LocalProfileBackends> b(new LocalProfileBackends());
    // The task queue is captured by reference, so the scene must still exist whenever the store or
    // the game services post to it.
    PostToMain post = [&scene](std::function<void()> task) { scene.Post(std::move(task)); };
    b->m_store = std::make_unique<SqliteCloudStore>(
        SqliteCloudStore::Options{SqliteCloudStore::PathFor(DataDir::Get(), config.account),
                                  config.storeInitialiseFails, config.pollInterval},
        post);
    LocalGameServices::Options games;
    games.path = DataDir::File("gameservices.sqlite");
    games.account = config.account;
    // An empty alias in the configuration falls back to the device's user name.
    games.alias = config.alias.empty() ? b->m_device.UserName() : config.alias;
    games.unavailable = config.servicesUnavailable;
    games.signInFails = config.signInFails;
    b->m_games = std::make_unique<LocalGameServices>(std::move(games), post);
    return b;
}

// Takes no configuration and reports no error: the account is "local", the failure switch passed
// to the store is off and its poll interval is 0. It replaces the installed settings just as Open
// does.
std::unique_ptr<LocalProfileBackends> LocalProfileBackends::OpenInMemory(Scene& scene) {
    LocalSettings::Install(std::make_unique<MemorySettings>());
    std::unique_ptr<LocalProfileBackends> b(new LocalProfileBackends());
    PostToMain post = [&scene](std::function<void()> task) { scene.Post(std::move(task)); };
    b->m_store = std::make_unique<SqliteCloudStore>(
        SqliteCloudStore::Options{SqliteCloudStore::kInMemory, false, 0}, post);
    LocalGameServices::Options games;
    games.path = ":memory:";
    games.account = "local";
    games.alias = b->m_device.UserName();
    b->m_games = std::make_unique<LocalGameServices>(std::move(games), post);
    return b;
}

// Needs a fresh call for each scene load, since the two managers on "ProfileManagers" are created
// anew and the returned pointers refer to them.
ProfileScene ProfileScene::Build(Scene& scene, CloudKeyValueStore& store, GameServices& games,
                                 Device& device) {
    ProfileScene p;
    SceneObject* managers = scene.CreateObject("ProfileManagers");
    p.cloudService = managers->AddComponentWith<CloudService>([&](CloudService& c) {
        c.m_store = &store;
        c.m_gameServices = &games;
        c.m_device = &device;
    });
    p.achievementManager = managers->AddComponentWith<AchievementManager>(
        [&](AchievementManager& a) { a.m_device = &device; });
    // A reload builds a copy too, which destroys itself and leaves the first one in charge.
    SceneObject* services = scene.CreateObject("GameService");
    services->AddComponentWith<GameService>([&](GameService& g) { g.m_services = &games; });
    // Read from the instance pointer and not from the component just added, which after a reload
    // is the copy that destroys itself.
    p.gameService = GameService::m_instance;
    return p;
}

}  // namespace fs
