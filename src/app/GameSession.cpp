/*
 * Owns the backends of one run and the scene that is built on them. Opening a session creates the
 * scene first, since the profile stores, reminders and ads are opened on it. Load then fills a
 * GamePlatform, taking what a window or caller supplied before the session's own objects, and
 * gives the scene a builder that holds a copy. Because of that copy, changing a member later does
 * not reach the scene: PlayOnLocalAccount installs a new builder and asks for a reload.
 */
#include "app/GameSession.h"

#include <memory>
#include <utility>

#include "app/DataDirOnlineFiles.h"
#include "app/GameScene.h"
#include "app/content/RewardContent.h"
#include "app/content/TableContent.h"
#include "platform/engine/DataDir.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"
#include "screens/UIManager.h"

namespace fs {

GameSession::GameSession()
    : m_scene(std::make_unique<Scene>()), m_picker(*m_scene), m_driver(*m_scene) {}

// Member order alone would not do this: the reminders, ads and share sheet are declared after the
// scene, so they would be destroyed before it.
GameSession::~GameSession() {
    // The scene's managers hold the backends: they go first.
    m_scene.reset();
}

// Needs m_backends to be open, as the reminders and the share sheet use its device.
bool GameSession::OpenRewardBackends(const LocalServicesConfig& config, bool inMemory,
                                     std::string* error) {
    SqliteLocalNotifications::Options reminders;
    reminders.path = inMemory ? ":memory:" : DataDir::File("notifications.sqlite");
    reminders.desktop = !inMemory;
    m_notifications =
        SqliteLocalNotifications::Open(*m_scene, m_backends->device(), reminders, error);
    if (!m_notifications)
        return false;
    HouseAdOptions ads;
    ads.loadDelay = config.adLoadDelay;
    ads.loadFails = config.adLoadFails;
    ads.picture = content::HouseAdPicture();
    ads.closePicture = content::CloseMark();
    ads.autoClose = true;  // nobody watches a run without a window
    m_ads = std::make_unique<HouseAdNetwork>(*m_scene, ads);
    // The share sheet's tasks reach the scene through this raw pointer, which is valid only while
    // the scene lives.
    Scene* scene = m_scene.get();
    m_share = std::make_unique<LocalShareSheet>(
        inMemory ? std::string() : LocalShareSheet::DefaultFolder(), &m_clipboard,
        m_backends->device(),
        [scene](std::function<void()> task) { scene->Post(std::move(task)); });
    return true;
}

// Works on the share sheet and ads that OpenRewardBackends created, so the session must be open.
void GameSession::UseWindow(ScreenCapture& capture, Clipboard& clipboard) {
    m_windowCapture = &capture;
    m_share->SetClipboard(&clipboard);
    m_ads->options().autoClose = false;
}

std::unique_ptr<GameSession> GameSession::OpenLocal(const LocalServicesConfig& config,
                                                    std::string* error) {
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<GameSession> s(new GameSession());
    s->m_backends = LocalProfileBackends::Open(*s->m_scene, config, error);
    // The order matters: OpenRewardBackends dereferences m_backends, and the short circuit skips
    // it when the profile stores did not open.
    if (!s->m_backends || !s->OpenRewardBackends(config, false, error))
        return nullptr;
    s->m_onlineFiles = std::make_unique<DataDirOnlineFiles>();
    return s;
}

std::unique_ptr<GameSession> GameSession::OpenInMemory() {
    std::unique_ptr<GameSession> s(new GameSession());
    s->m_backends = LocalProfileBackends::OpenInMemory(*s->m_scene);
    LocalServicesConfig config;
    config.adLoadDelay = 0.5;
    s->OpenRewardBackends(config, true, nullptr);
    return s;
}

void GameSession::Load(AudioOutput* audio, PlatformShell* shell, PhotoPicker* picker,
                       GameServices* games) {
    GamePlatform platform;
    platform.store = m_storeOverride ? m_storeOverride : &m_backends->store();
    platform.games = games ? games : &m_backends->gameServices();
    platform.device = &m_backends->device();
    platform.audio = audio ? audio : &m_audio;
    platform.shell = shell ? shell : &m_shell;
    platform.picker = picker ? picker : &m_picker;
    platform.notifications = m_notifications.get();
    platform.ads = m_ads.get();
    platform.share = m_share.get();
    platform.capture = m_windowCapture ? m_windowCapture : &m_capture;
    platform.haptics = m_windowHaptics ? m_windowHaptics : &m_haptics;
    platform.multiplayer = m_multiplayer;
    platform.multiplayerSettings = m_multiplayerSettings;
    platform.onlineFiles = m_onlineFiles.get();
    m_platform = platform;
    // Captured by value, because the builder runs again at reloads, when this local is gone.
    m_scene->SetBuilder([platform](Scene& scene) { BuildGameScene(scene, platform); });
    m_scene->Load();
}

void GameSession::PlayOnLocalAccount(GameServices& games) {
    // Without this a later Load would choose the server's store again.
    m_storeOverride = nullptr;
    m_platform.store = &m_backends->store();
    m_platform.games = &games;
    CloudService::ResetCache();
    // The sign-in survives reloads, on the services it started with: it goes on with the local
    // ones, once the scene is rebuilt on them (the first build after this call).
    if (GameService* service = GameService::m_instance)
        service->m_services = &games;
    // The flag is shared by all copies of the builder. The first build finds it true, clears it
    // and posts the sign-in; later reloads find it false and only build the scene.
    auto signIn = std::make_shared<bool>(true);
    m_scene->SetBuilder([platform = m_platform, signIn](Scene& scene) {
        BuildGameScene(scene, platform);
        if (!std::exchange(*signIn, false))
            return;
        scene.Post([] {
            if (UIManager::m_instance)
                UIManager::m_instance->LoginPanel();
            if (GameService::m_instance)
                GameService::m_instance->Authenticate();
        });
    });
    m_scene->RequestReload();
}

bool GameSession::AtMainMenu() {
    UIManager* ui = UIManager::m_instance;
    return ui && CloudService::m_loaded && ui->ShownPanel() == ui->MainMenuRoot();
}

}  // namespace fs
